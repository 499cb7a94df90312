package orvel.kestrune;

import java.util.Arrays;
import java.util.Iterator;

/** Command line of the host application. */
final class HostOptions {
    static final String USAGE = String.join("\n",
            "usage: kestrune-host (--config FILE | --forest PREFIX --trees N [tracking flags])",
            "                     [--viewer] [--seconds N] [--rate HZ]",
            "  --config FILE          configuration file in the library's format",
            "  --forest PREFIX        tree files PREFIX000.data, PREFIX001.data, ...",
            "  --trees N              number of tree files",
            "  --max-variance V       leaves with a larger variance cast no vote (default 1000)",
            "  --cluster-ratio R      vote grouping radius ratio (default 1.0)",
            "  --refine-ratio R       refinement radius ratio (default 6)",
            "  --stride S             pixels between sampled patches (default 5)",
            "  --max-distance MM      depths from this distance on are ignored (default 3000)",
            "  --head-threshold T     votes that make a head (default 400)",
            "  --viewer               show the viewer window",
            "  --seconds N            end the process after N seconds (default 0: run until ended)",
            "  --rate HZ              poses printed per second (default 10)");

    String configPath;
    String forestPrefix;
    int trees = -1;
    // The tools' defaults (hostTrackerParams in src/core/tracker_params.h), also named in USAGE.
    int maxVariance = 1000;
    float clusterRatio = 1.0f;
    int refineRatio = 6;
    int stride = 5;
    int maxDistance = 3000;
    int headThreshold = 400;
    boolean viewer;
    double seconds;
    double rate = 10.0;

    /** Thrown for a command line that cannot be used; the message says why. */
    static final class UsageException extends Exception {
        private static final long serialVersionUID = 1L;

        UsageException(String message) {
            super(message);
        }
    }

    static HostOptions parse(String[] args) throws UsageException {
        HostOptions options = new HostOptions();
        boolean tuned = false;
        Iterator<String> it = Arrays.asList(args).iterator();
        while (it.hasNext()) {
            String flag = it.next();
            switch (flag) {
                case "--config": options.configPath = value(flag, it); break;
                case "--forest": options.forestPrefix = value(flag, it); break;
                case "--trees": options.trees = intValue(flag, it); break;
                case "--max-variance": options.maxVariance = intValue(flag, it); tuned = true; break;
                case "--cluster-ratio": options.clusterRatio = floatValue(flag, it); tuned = true; break;
                case "--refine-ratio": options.refineRatio = intValue(flag, it); tuned = true; break;
                case "--stride": options.stride = intValue(flag, it); tuned = true; break;
                case "--max-distance": options.maxDistance = intValue(flag, it); tuned = true; break;
                case "--head-threshold": options.headThreshold = intValue(flag, it); tuned = true; break;
                case "--viewer": options.viewer = true; break;
                case "--seconds": options.seconds = doubleValue(flag, it); break;
                case "--rate": options.rate = doubleValue(flag, it); break;
                case "--help": throw new UsageException("");
                default: throw new UsageException("unknown argument " + flag);
            }
        }
        if ((options.configPath == null) == (options.forestPrefix == null)) {
            throw new UsageException("give either --config or --forest");
        }
        if (options.configPath != null && (options.trees >= 0 || tuned)) {
            throw new UsageException("--config takes its tracking values from the file");
        }
        if (options.forestPrefix != null && options.trees < 0) {
            throw new UsageException("--forest needs --trees");
        }
        if (!(options.rate > 0.0) || Double.isInfinite(options.rate)) {
            throw new UsageException("--rate must be above 0");
        }
        if (!(options.seconds >= 0.0) || Double.isInfinite(options.seconds)) {
            throw new UsageException("--seconds must be 0 or more");
        }
        return options;
    }

    private static String value(String flag, Iterator<String> it) throws UsageException {
        if (!it.hasNext()) throw new UsageException(flag + " needs a value");
        return it.next();
    }

    private static int intValue(String flag, Iterator<String> it) throws UsageException {
        String text = value(flag, it);
        try {
            return Integer.parseInt(text);
        } catch (NumberFormatException e) {
            throw new UsageException(flag + " needs an integer, not " + text);
        }
    }

    private static float floatValue(String flag, Iterator<String> it) throws UsageException {
        return (float) doubleValue(flag, it);
    }

    private static double doubleValue(String flag, Iterator<String> it) throws UsageException {
        String text = value(flag, it);
        try {
            double number = Double.parseDouble(text);
            if (Double.isNaN(number)) throw new NumberFormatException();
            return number;
        } catch (NumberFormatException e) {
            throw new UsageException(flag + " needs a number, not " + text);
        }
    }
}
