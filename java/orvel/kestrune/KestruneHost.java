package orvel.kestrune;

/**
 * Starts the tracker on a thread of its own, polls the head poses at a fixed rate from
 * another and prints each poll as a JSON line. The tracker has no stop, so the host ends
 * the whole process after --seconds.
 */
public final class KestruneHost {
    private KestruneHost() {}

    public static void main(String[] args) throws InterruptedException {
        HostOptions options;
        try {
            options = HostOptions.parse(args);
        } catch (HostOptions.UsageException e) {
            if (!e.getMessage().isEmpty()) System.err.println("kestrune-host: " + e.getMessage());
            System.err.println(HostOptions.USAGE);
            System.exit(e.getMessage().isEmpty() ? 0 : 2);
            return;
        }
        final long startNanos = System.nanoTime();

        Thread tracker = new Thread(() -> {
            int result = start(options);
            if (result != 0) System.err.println("kestrune-host: the tracker did not start (result " + result + ")");
            System.out.flush();
            System.exit(result);
        }, "kestrune-tracker");
        tracker.start();

        final long periodNanos = (long) (1e9 / options.rate);
        Thread poller = new Thread(() -> {
            long next = System.nanoTime();
            while (true) {
                double[][] heads = Kestrune.getHeadPose();
                long millis = (System.nanoTime() - startNanos) / 1_000_000;
                if (options.tracked) {
                    System.out.println(PoseJson.line(millis, heads, Kestrune.getTrackedHeads()));
                } else {
                    System.out.println(PoseJson.line(millis, heads));
                }
                next += periodNanos;
                long wait = next - System.nanoTime();
                if (wait > 0) {
                    try {
                        Thread.sleep(wait / 1_000_000, (int) (wait % 1_000_000));
                    } catch (InterruptedException e) {
                        return;
                    }
                }
            }
        }, "kestrune-poller");
        poller.setDaemon(true);
        poller.start();

        if (options.seconds > 0) {
            Thread.sleep((long) (options.seconds * 1000));
            System.out.flush();
            System.exit(0);
        }
        tracker.join();
    }

    private static int start(HostOptions o) {
        Kestrune.setEstimatorThreads(o.threads);
        if (o.configPath != null) return Kestrune.initConfig(o.viewer, o.configPath);
        return Kestrune.init(o.viewer, o.forestPrefix, o.trees, o.maxVariance, o.clusterRatio, o.refineRatio,
                o.stride, o.maxDistance, o.headThreshold);
    }
}
