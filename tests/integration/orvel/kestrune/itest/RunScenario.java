package orvel.kestrune.itest;

import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;

/**
 * Runs one Scenario in a JVM of its own and checks its exit status, standard output and
 * standard error from outside. Settings come as system properties (see CMakeLists.txt).
 */
public final class RunScenario {
    private static final long TIMEOUT_S = 100;
    private static final String RULE = "------------------------------------";

    private final Path scratch;
    private final String config = setting("kestrune.config");
    private final String recordings = setting("kestrune.recordings");
    private Process child;
    private Path out;
    private Path err;

    private RunScenario(String name) throws IOException {
        scratch = Files.createDirectories(Paths.get(setting("kestrune.scratch"), name));
    }

    public static void main(String[] args) throws Exception {
        if (System.getenv("DISPLAY") == null) {
            System.err.println("the tracker's window needs an X display; run under xvfb-run");
            System.exit(1);
        }
        String name = args[0];
        String problem = new RunScenario(name).run(name);
        if (problem != null) {
            System.err.println("FAILED " + name + ": " + problem);
            System.exit(1);
        }
        System.out.println("passed " + name);
    }

    private String run(String name) throws Exception {
        boolean forestFree = Arrays.asList("null-before-start", "failed-forest", "missing-config", "summary-before-trees",
                "null-strings", "host-failed-start", "host-usage").contains(name);
        if (!forestFree && !Files.isRegularFile(Paths.get(config))) {
            return "the forest configuration " + config + " does not exist";
        }
        String moving = recordings + "/moving";
        switch (name) {
            case "poses-hidden":
                return posesWithWindow(moving, false);
            case "poses-shown":
                return posesWithWindow(moving, true);
            case "null-before-start":
                return expectPass(launch(null, "null-before-start"));
            case "null-before-any-head": {
                String[] forest = forestOf(config);
                return expectPass(launch(moving, "no-head", forest[0], forest[1]));
            }
            case "failed-forest": {
                int status = launch(null, "failed-forest");
                String problem = expectPass(status);
                if (problem != null) return problem;
                if (!stderr().contains("could not read forest!\n")) return "no \"could not read forest!\" line";
                for (String tree : new String[] {"tree000.data", "tree001.data"}) {
                    if (!stdout().contains("Load Tree (BIN) /nonexistent/kestrune/" + tree + " failed\n")) {
                        return "no failed line for " + tree;
                    }
                }
                if (stdout().contains(RULE)) return "init printed a parameter summary";
                return null;
            }
            case "retry-after-failed-forest":
                return expectPass(launch(moving, "retry-after-failed-forest", config));
            case "second-start": {
                String problem = expectPass(launch(moving, "second-start", config));
                if (problem != null) return problem;
                return stderr().contains("the tracker is already starting or running; this start is refused\n")
                        ? null : "the refusal was not explained on standard error";
            }
            case "missing-config": {
                String path = "/nonexistent/kestrune/missing.cfg";
                int status = launch(null, "start-config", path);
                if (status != 255) return "exit status " + status + ", expected 255";
                if (!stderr().contains("File not found " + path + "\n")) return "no \"File not found\" line";
                return stdout().contains("start result") ? "initConfig returned" : null;
            }
            case "summary-before-trees": {
                Path file = scratch.resolve("missing-forest.cfg");
                Files.write(file, "forest: /nonexistent/kestrune/tree\ntrees: 2\nvariance: 800\ncluster: 1.5\nrefine: 5\n"
                        .concat("stride: 6\ndistance: 1300\nthreshold: 420\n").getBytes(StandardCharsets.UTF_8));
                String problem = expectPass(launch(null, "start-config", file.toString()));
                if (problem != null) return problem;
                String summary = "\n" + RULE + "\n\nEstimation:       \nTrees:            2 /nonexistent/kestrune/tree\n"
                        + "Stride:           6\nMax Variance:     800\nMax Distance:     1300\nHead Threshold:   420\n\n"
                        + RULE + "\n\n";
                int at = stdout().indexOf(summary);
                if (at < 0) return "the summary is missing or differs";
                int tree = stdout().indexOf("Load Tree (BIN) ");
                if (tree < at) return "a tree line came before the summary";
                return stdout().contains("start result 1\n") ? null : "initConfig did not return 1";
            }
            case "null-strings": {
                String problem = expectPass(launch(null, "null-strings"));
                if (problem != null) return problem;
                return stderr().contains("initConfig: the configuration path is null\n")
                        && stderr().contains("init: the tree path prefix is null\n")
                        ? null : "the null strings were not reported";
            }
            case "accuracy":
                return expectPass(launch(recordings + "/fixed", "accuracy", config, recordings + "/fixed", "25", "10"));
            case "concurrent-polling":
                return expectPass(launch(moving, "concurrent", config, "6"));
            case "tracked-still":
                return expectPass(launch(recordings + "/still", "tracked-still", config, "5", "0.4", "0.5"));
            case "tracked-pair":
                return expectPass(launch(recordings + "/pair", "tracked-pair", config, "8", "50"));
            case "tracked-concurrent":
                return expectPass(launch(moving, "tracked-concurrent", config, "6"));
            case "host-prints-tracked":
                return hostPrintsTracked(moving);
            case "window-close":
                return closeWindow(moving);
            case "fixed-threads": {
                String problem = expectPass(launch(moving, "fixed-threads", config));
                if (problem != null) return problem;
                return stderr().contains("estimator threads -2 is below 0; the setting stays 3\n")
                        ? null : "the refused thread count was not reported";
            }
            case "host-prints-json":
                return hostPrintsJson(moving);
            case "host-failed-start": {
                int status = launchHost(null, "--forest", "/nonexistent/kestrune/tree", "--trees", "1", "--seconds", "20");
                if (status != 1) return "exit status " + status + ", expected 1";
                return stderr().contains("kestrune-host: the tracker did not start (result 1)\n")
                        ? null : "the failed start was not reported";
            }
            case "host-usage": {
                for (String[] bad : new String[][] {{}, {"--config", "a", "--forest", "b"}, {"--forest", "b"},
                        {"--config", "a", "--stride", "3"}, {"--config", "a", "--rate", "0"}, {"--trees", "x"},
                        {"--config", "a", "--threads", "-1"}, {"--config", "a", "--threads", "x"}}) {
                    int status = launchHost(null, bad);
                    if (status != 2) return "exit status " + status + " for " + Arrays.toString(bad);
                    if (!stderr().contains("usage: kestrune-host")) return "no usage for " + Arrays.toString(bad);
                }
                return null;
            }
            default:
                return "unknown scenario";
        }
    }

    /** Poses arrive while the window is shown or hidden, and the window is in that state. */
    private String posesWithWindow(String recording, boolean visualize) throws Exception {
        start(recording, "poses", Boolean.toString(visualize), config);
        String problem = awaitOutput("heads ");
        if (problem != null) return problem;
        String state = probe("state");
        child.getOutputStream().write('\n');
        child.getOutputStream().flush();
        int status = finish();
        if (status != 0) return "exit status " + status;
        String expected = visualize ? "viewable" : "unmapped";
        return state.equals(expected) ? null : "the window is " + state + ", expected " + expected;
    }

    private String closeWindow(String recording) throws Exception {
        start(recording, "window", config);
        String problem = awaitOutput("window shows heads");
        if (problem != null) return problem;
        probe("close");
        int status = finish();
        return status == 0 ? null : "closing the window ended the process with " + status + "\n" + report();
    }

    /** The host prints one well-formed JSON line per poll and ends after --seconds with 0. */
    private String hostPrintsJson(String recording) throws Exception {
        int status = launchHost(recording, "--config", config, "--seconds", "8", "--rate", "20");
        if (status != 0) return "exit status " + status;
        String number = "-?[0-9]+(\\.[0-9]+)?([eE]-?[0-9]+)?";
        String row = "\\[" + number + "(," + number + "){5}\\]";
        java.util.regex.Pattern line = java.util.regex.Pattern.compile(
                "\\{\"t_ms\":[0-9]+,\"heads\":(null|\\[" + row + "(," + row + ")*\\])\\}");
        int polls = 0;
        int withHeads = 0;
        long last = -1;
        for (String text : stdout().split("\n")) {
            if (!text.startsWith("{\"t_ms\"")) continue;
            if (!line.matcher(text).matches()) return "malformed line " + text;
            long t = Long.parseLong(text.substring(8, text.indexOf(',')));
            if (t < last) return "time went back at " + text;
            last = t;
            ++polls;
            if (!text.endsWith("null}")) ++withHeads;
        }
        if (polls < 20) return "only " + polls + " polls in 8 s at 20 Hz";
        return withHeads > 0 ? null : "no poll returned a head";
    }

    /** With --tracked every line also holds the tracked rows of the same poll. */
    private String hostPrintsTracked(String recording) throws Exception {
        int status = launchHost(recording, "--config", config, "--tracked", "--seconds", "8", "--rate", "20");
        if (status != 0) return "exit status " + status;
        String number = "-?[0-9]+(\\.[0-9]+)?([eE]-?[0-9]+)?";
        String row = "\\[" + number + "(," + number + "){5}\\]";
        String trackedRow = "\\[" + number + "(," + number + "){8}\\]";
        java.util.regex.Pattern line = java.util.regex.Pattern.compile("\\{\"t_ms\":[0-9]+,\"heads\":(null|\\[" + row
                + "(," + row + ")*\\]),\"tracked\":(null|\\[\\]|\\[" + trackedRow + "(," + trackedRow + ")*\\])\\}");
        int polls = 0;
        int withTracks = 0;
        for (String text : stdout().split("\n")) {
            if (!text.startsWith("{\"t_ms\"")) continue;
            if (!line.matcher(text).matches()) return "malformed line " + text;
            ++polls;
            if (text.contains("\"tracked\":[[")) ++withTracks;
        }
        if (polls < 20) return "only " + polls + " polls in 8 s at 20 Hz";
        return withTracks > 0 ? null : "no poll returned a tracked head";
    }

    private int launchHost(String recording, String... args) throws Exception {
        List<String> command = new ArrayList<>();
        command.add(setting("kestrune.host"));
        command.addAll(Arrays.asList(args));
        startCommand(recording, command);
        return finish();
    }

    private String awaitOutput(String text) throws Exception {
        long end = System.currentTimeMillis() + TIMEOUT_S * 1000;
        while (!stdout().contains(text)) {
            if (!child.isAlive()) return "ended early with status " + child.exitValue() + "\n" + report();
            if (System.currentTimeMillis() > end) return "no \"" + text + "\" in time\n" + report();
            Thread.sleep(50);
        }
        return null;
    }

    /** Runs the window probe on the tracker's window; its output, trimmed. */
    private String probe(String command) throws Exception {
        Process probe = new ProcessBuilder(setting("kestrune.probe"), command,
                "Velmora (press h for list of available commands)").redirectErrorStream(true).start();
        String output = new String(probe.getInputStream().readAllBytes(), StandardCharsets.UTF_8).trim();
        probe.waitFor();
        return output;
    }

    private int launch(String recording, String... scenario) throws Exception {
        start(recording, scenario);
        return finish();
    }

    private void start(String recording, String... scenario) throws IOException {
        List<String> command = new ArrayList<>(Arrays.asList(setting("kestrune.java"), "-XX:+UseSerialGC", "-Xmx256m",
                "-Djava.library.path=" + setting("kestrune.libdir"), "-cp", setting("kestrune.classpath"),
                Scenario.class.getName()));
        command.addAll(Arrays.asList(scenario));
        startCommand(recording, command);
    }

    private void startCommand(String recording, List<String> command) throws IOException {
        out = scratch.resolve("stdout.txt");
        err = scratch.resolve("stderr.txt");
        ProcessBuilder builder = new ProcessBuilder(command).redirectOutput(out.toFile()).redirectError(err.toFile());
        Map<String, String> env = builder.environment();
        env.remove("KESTRUNE_DEPTH_SOURCE");
        env.put("OPEN_NI_INSTALL_PATH", setting("kestrune.openni"));
        if (recording != null) env.put("KESTRUNE_DEPTH_SOURCE", new File(recording).getAbsolutePath());
        String preload = System.getProperty("kestrune.preload", "");
        if (!preload.isEmpty()) {
            env.put("LD_PRELOAD", preload);
            // The JVM handles SIGSEGV itself for its null checks.
            String asan = env.getOrDefault("ASAN_OPTIONS", "detect_leaks=0");
            env.put("ASAN_OPTIONS", asan + ":handle_segv=0:allow_user_segv_handler=1");
        }
        System.out.println("running " + String.join(" ", command));
        child = builder.start();
    }

    private int finish() throws Exception {
        if (!child.waitFor(TIMEOUT_S, TimeUnit.SECONDS)) {
            child.destroyForcibly().waitFor();
            System.out.println(report());
            return -1000;
        }
        System.out.println(report());
        return child.exitValue();
    }

    private String expectPass(int status) throws IOException {
        return status == 0 ? null : "exit status " + status;
    }

    private String stdout() throws IOException {
        return new String(Files.readAllBytes(out), StandardCharsets.UTF_8);
    }

    private String stderr() throws IOException {
        return new String(Files.readAllBytes(err), StandardCharsets.UTF_8);
    }

    private String report() throws IOException {
        return "--- stdout ---\n" + tail(stdout()) + "--- stderr ---\n" + tail(stderr());
    }

    private static String tail(String text) {
        return text.length() > 6000 ? "...\n" + text.substring(text.length() - 6000) : text;
    }

    /** The tree path prefix and tree count of a configuration file. */
    private static String[] forestOf(String config) throws IOException {
        String[] tokens = new String(Files.readAllBytes(Paths.get(config)), StandardCharsets.UTF_8).trim().split("\\s+");
        return new String[] {tokens[1], tokens[3]};
    }

    private static String setting(String key) {
        String value = System.getProperty(key);
        if (value == null) throw new IllegalStateException("system property " + key + " is not set");
        return value;
    }
}
