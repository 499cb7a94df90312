import orvel.kestrune.Kestrune;

/**
 * A Java program outside the project: starts the tracker with a configuration on a thread of
 * its own and prints the first heads it receives. Exits 0 with "heads N", 1 when no head
 * arrives in time, 2 when the tracker does not start.
 */
public final class OutsideClient {
    private OutsideClient() {}

    public static void main(String[] args) throws InterruptedException {
        if (Kestrune.getHeadPose() != null) {
            System.out.println("heads before the start");
            System.exit(1);
        }
        Thread tracker = new Thread(() -> {
            int result = Kestrune.initConfig(false, args[0]);
            System.out.println("start result " + result);
            System.exit(2);
        });
        tracker.setDaemon(true);
        tracker.start();
        long deadline = System.currentTimeMillis() + 40_000;
        while (System.currentTimeMillis() < deadline) {
            double[][] heads = Kestrune.getHeadPose();
            if (heads != null) {
                System.out.println("heads " + heads.length);
                System.exit(0);
            }
            Thread.sleep(50);
        }
        System.out.println("no head");
        System.exit(1);
    }
}
