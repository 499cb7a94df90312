package orvel.kestrune.itest;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.function.BooleanSupplier;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

import orvel.kestrune.Kestrune;

/**
 * One integration scenario inside the JVM that runs the tracker. Prints what it saw and
 * ends the process with 0 when the scenario holds, otherwise with 10 + a reason.
 * RunScenario checks the output and the status from outside.
 */
public final class Scenario {
    private static final long POSE_TIMEOUT_MS = 40_000;

    private Scenario() {}

    public static void main(String[] args) throws Exception {
        String name = args[0];
        switch (name) {
            case "poses": poses(Boolean.parseBoolean(args[1]), args[2]); break;
            case "null-before-start": nullBeforeStart(); break;
            case "no-head": noHead(args[1], Integer.parseInt(args[2])); break;
            case "failed-forest": failedForest(); break;
            case "retry-after-failed-forest": retryAfterFailedForest(args[1]); break;
            case "second-start": secondStart(args[1]); break;
            case "start-config": startConfig(args[1]); break;
            case "null-strings": nullStrings(); break;
            case "accuracy": accuracy(args[1], args[2], Double.parseDouble(args[3]), Double.parseDouble(args[4])); break;
            case "concurrent": concurrent(args[1], Integer.parseInt(args[2])); break;
            case "window": window(args[1]); break;
            case "fixed-threads": fixedThreads(args[1]); break;
            case "tracked-still":
                TrackedScenario.still(args[1], Double.parseDouble(args[2]), Double.parseDouble(args[3]),
                        Double.parseDouble(args[4]));
                break;
            case "tracked-pair": TrackedScenario.pair(args[1], Double.parseDouble(args[2]), Double.parseDouble(args[3])); break;
            case "tracked-concurrent": TrackedScenario.concurrent(args[1], Integer.parseInt(args[2])); break;
            default: fail(99, "unknown scenario " + name);
        }
        end(0);
    }

    // --- scenarios ---

    static void poses(boolean visualize, String config) throws InterruptedException, IOException {
        startOnOwnThread(() -> Kestrune.initConfig(visualize, config));
        double[][] heads = awaitHeads();
        checkWellFormed(heads);
        System.out.println("heads " + heads.length);
        System.out.flush();
        // RunScenario looks at the window meanwhile and then ends the scenario through standard input.
        new java.io.BufferedReader(new java.io.InputStreamReader(System.in, java.nio.charset.StandardCharsets.UTF_8))
                .readLine();
        checkWellFormed(Kestrune.getHeadPose());
    }

    static void nullBeforeStart() {
        expect(Kestrune.getHeadPose() == null, 11, "getHeadPose before any start is not null");
        System.out.println("null before start");
    }

    static void noHead(String prefix, int trees) throws InterruptedException {
        // A head threshold no frame can reach: the tracker runs but never finds a head.
        Thread tracker = startOnOwnThread(
                () -> Kestrune.init(false, prefix, trees, 1000, 1.0f, 6, 5, 1300, 1_000_000_000));
        long end = System.currentTimeMillis() + 4000;
        int polls = 0;
        while (System.currentTimeMillis() < end) {
            expect(Kestrune.getHeadPose() == null, 12, "a head was returned although none can be found");
            ++polls;
            Thread.sleep(20);
        }
        expect(tracker.isAlive(), 13, "the tracker thread ended");
        System.out.println("null in " + polls + " polls");
    }

    static void failedForest() {
        int result = Kestrune.init(false, "/nonexistent/kestrune/tree", 2, 1000, 1.0f, 6, 5, 1300, 400);
        System.out.println("start result " + result);
        expect(result == 1, 14, "a failed forest did not return 1");
        expect(Kestrune.getHeadPose() == null, 15, "getHeadPose after a failed forest is not null");
    }

    static void retryAfterFailedForest(String config) throws InterruptedException {
        startOnOwnThread(() -> {
            int first = Kestrune.init(false, "/nonexistent/kestrune/tree", 1, 1000, 1.0f, 6, 5, 1300, 400);
            System.out.println("first start result " + first);
            if (first != 1) fail(16, "a failed forest did not return 1");
            return Kestrune.initConfig(false, config);
        });
        checkWellFormed(awaitHeads());
        System.out.println("retry runs");
    }

    static void secondStart(String config) throws InterruptedException {
        startOnOwnThread(() -> Kestrune.initConfig(false, config));
        awaitHeads();
        int again = Kestrune.initConfig(false, config);
        int init = Kestrune.init(true, "/nonexistent/kestrune/tree", 1, 1000, 1.0f, 6, 5, 1300, 400);
        System.out.println("second starts " + again + " " + init);
        expect(again == 2 && init == 2, 17, "a second start was not refused with 2");
        Thread.sleep(500);
        checkWellFormed(awaitHeads());
    }

    static void startConfig(String config) {
        int result = Kestrune.initConfig(false, config);
        System.out.println("start result " + result);
    }

    static void nullStrings() {
        int config = Kestrune.initConfig(false, null);
        int init = Kestrune.init(false, null, 1, 1000, 1.0f, 6, 5, 1300, 400);
        System.out.println("null string results " + config + " " + init);
        expect(config == 3 && init == 3, 18, "a null string was not refused with 3");
        expect(Kestrune.getHeadPose() == null, 19, "getHeadPose after refused starts is not null");
    }

    /** A negative thread count is refused and changes nothing; a fixed count still tracks. */
    static void fixedThreads(String config) throws InterruptedException {
        expect(Kestrune.setEstimatorThreads(3) == 0, 34, "3 threads were not taken");
        expect(Kestrune.setEstimatorThreads(-2) == 3, 35, "a negative thread count was not refused with 3");
        startOnOwnThread(() -> Kestrune.initConfig(false, config));
        double[][] heads = awaitHeads();
        checkWellFormed(heads);
        expect(Kestrune.setEstimatorThreads(0) == 0, 36, "the frame budget was not taken back while running");
        System.out.println("heads " + heads.length);
    }

    /** The heads match the recording's single fixed label within the given mean errors. */
    static void accuracy(String config, String recording, double centreToleranceMm, double angleToleranceDeg)
            throws Exception {
        double[] label = firstLabel(recording);
        double[] labelDirection = faceDirection(label[3], label[4], label[5]);
        startOnOwnThread(() -> Kestrune.initConfig(false, config));
        awaitHeads();
        List<Double> centreErrors = new ArrayList<>();
        List<Double> angleErrors = new ArrayList<>();
        for (int sample = 0; sample < 20; ++sample) {
            double[][] heads = Kestrune.getHeadPose();
            checkWellFormed(heads);
            double[] best = null;
            double bestDistance = Double.MAX_VALUE;
            for (double[] head : heads) {
                double d = Math.sqrt(square(head[0] - label[0]) + square(head[1] - label[1]) + square(head[2] - label[2]));
                if (d < bestDistance) {
                    bestDistance = d;
                    best = head;
                }
            }
            double dot = best[3] * labelDirection[0] + best[4] * labelDirection[1] + best[5] * labelDirection[2];
            centreErrors.add(bestDistance);
            angleErrors.add(Math.toDegrees(Math.acos(Math.max(-1.0, Math.min(1.0, dot)))));
            Thread.sleep(100);
        }
        double centre = mean(centreErrors);
        double angle = mean(angleErrors);
        System.out.printf("mean centre error %.1f mm, mean direction error %.1f deg over %d polls%n", centre, angle,
                centreErrors.size());
        expect(centre <= centreToleranceMm, 20, "centre error above " + centreToleranceMm + " mm");
        expect(angle <= angleToleranceDeg, 21, "direction error above " + angleToleranceDeg + " deg");
    }

    static void concurrent(String config, int threads) throws InterruptedException {
        startOnOwnThread(() -> Kestrune.initConfig(false, config));
        awaitHeads();
        PollCounts counts = pollFromThreads(threads, () -> {
            double[][] heads = Kestrune.getHeadPose();
            return heads != null && wellFormed(heads);
        });
        System.out.println(threads + " threads: " + counts.complete + " complete arrays, " + counts.bad + " bad");
        expect(counts.bad == 0, 22, "some polls returned a malformed or missing array");
        expect(counts.complete >= threads, 23, "too few polls");
    }

    /** How many polls of pollFromThreads got complete arrays, and how many did not. */
    static final class PollCounts {
        final int complete;
        final int bad;

        PollCounts(int complete, int bad) {
            this.complete = complete;
            this.bad = bad;
        }
    }

    /** Calls poll from `threads` threads at once for 2 s; poll says whether what it got was complete. */
    static PollCounts pollFromThreads(int threads, BooleanSupplier poll) throws InterruptedException {
        AtomicInteger bad = new AtomicInteger();
        AtomicInteger complete = new AtomicInteger();
        List<Thread> pollers = new ArrayList<>();
        for (int t = 0; t < threads; ++t) {
            Thread poller = new Thread(() -> {
                long end = System.currentTimeMillis() + 2000;
                while (System.currentTimeMillis() < end) {
                    if (poll.getAsBoolean()) complete.incrementAndGet();
                    else bad.incrementAndGet();
                }
            });
            pollers.add(poller);
            poller.start();
        }
        for (Thread poller : pollers) poller.join();
        return new PollCounts(complete.get(), bad.get());
    }

    /** Shows the window and waits until the process is ended from outside (window closed). */
    static void window(String config) throws InterruptedException {
        startOnOwnThread(() -> Kestrune.initConfig(true, config));
        awaitHeads();
        System.out.println("window shows heads");
        Thread.sleep(POSE_TIMEOUT_MS);
        fail(24, "the process was not ended from outside");
    }

    // --- helpers ---

    interface Start {
        int run();
    }

    static Thread startOnOwnThread(Start start) {
        Thread tracker = new Thread(() -> {
            int result = start.run();
            fail(30, "the tracker returned " + result);
        }, "tracker");
        tracker.start();
        return tracker;
    }

    static double[][] awaitHeads() throws InterruptedException {
        long end = System.currentTimeMillis() + POSE_TIMEOUT_MS;
        while (System.currentTimeMillis() < end) {
            double[][] heads = Kestrune.getHeadPose();
            if (heads != null) return heads;
            Thread.sleep(20);
        }
        fail(31, "no head within " + POSE_TIMEOUT_MS + " ms");
        return null;
    }

    static boolean wellFormed(double[][] heads) {
        if (heads.length == 0) return false;
        for (double[] row : heads) {
            if (row == null || row.length != 6) return false;
            for (double v : row) if (!Double.isFinite(v)) return false;
            double length = Math.sqrt(row[3] * row[3] + row[4] * row[4] + row[5] * row[5]);
            if (Math.abs(length - 1.0) > 1e-9) return false;
            if (!(row[2] > 0)) return false;
        }
        return true;
    }

    static void checkWellFormed(double[][] heads) {
        expect(heads != null && wellFormed(heads), 32, "malformed heads " + java.util.Arrays.deepToString(heads));
    }

    /** x, y, z and the three angles of the first labelled head of frame 0. */
    static double[] firstLabel(String recording) throws IOException {
        String first = Files.readAllLines(Paths.get(recording, "poses.jsonl")).get(0);
        String[] c = listAfter(first, "\"centre\":");
        String[] a = listAfter(first, "\"angles\":");
        double[] label = new double[6];
        for (int i = 0; i < 3; ++i) {
            label[i] = Double.parseDouble(c[i].trim());
            label[3 + i] = Double.parseDouble(a[i].trim());
        }
        return label;
    }

    /** The numbers of the first "key":[...] list in a JSON line. */
    static String[] listAfter(String line, String key) {
        Matcher m = Pattern.compile(Pattern.quote(key) + "\\[([^\\]]*)\\]").matcher(line);
        if (!m.find()) fail(33, "no " + key + " in " + line);
        String[] values = m.group(1).split(",");
        if (values.length != 3) fail(33, "not three values after " + key + " in " + line);
        return values;
    }

    /** Rx(a)·Ry(b)·Rz(c)·(0, 0, -1), angles in degrees. */
    static double[] faceDirection(double a, double b, double c) {
        double ra = Math.toRadians(a);
        double rb = Math.toRadians(b);
        return new double[] {-Math.sin(rb), Math.sin(ra) * Math.cos(rb), -Math.cos(ra) * Math.cos(rb)};
    }

    static double square(double v) {
        return v * v;
    }

    static double mean(List<Double> values) {
        double sum = 0;
        for (double v : values) sum += v;
        return sum / values.size();
    }

    static void expect(boolean condition, int status, String why) {
        if (!condition) fail(status, why);
    }

    static void fail(int status, String why) {
        System.out.println("scenario failed: " + why);
        end(status);
    }

    static void end(int status) {
        System.out.flush();
        System.err.flush();
        System.exit(status);
    }
}
