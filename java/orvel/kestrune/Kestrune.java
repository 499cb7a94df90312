package orvel.kestrune;

/**
 * The native head tracker in libkestrune.so.
 *
 * <p>initConfig and init start the tracker on the calling thread and do not return while it
 * runs, so call them from a thread that can be given up for good. They return 1 when the
 * forest cannot be loaded, 2 when a tracker is already starting or running, 3 for a null
 * string. getHeadPose and getTrackedHeads may be called from any other thread at any time.
 */
public final class Kestrune {
    static {
        System.loadLibrary("kestrune");
    }

    private Kestrune() {}

    /** Starts the tracker with the parameters of a configuration file. */
    public static native int initConfig(boolean visualize, String configPath);

    /** Starts the tracker with the parameters given; prints no summary. */
    public static native int init(boolean visualize, String treePathPrefix, int treeCount, int maxVariance,
            float clusterRadiusRatio, int refineRadiusRatio, int stride, int maxDistance, int headThreshold);

    /**
     * The heads last published: one row per head, x, y, z in mm followed by the unit vector
     * the face points along; null while no head has been published.
     */
    public static native double[][] getHeadPose();

    /**
     * The tracked heads: one row per shown track, its id (stable while the tracker runs and
     * never reused), the smoothed centre x, y, z in mm, the smoothed unit face direction, the
     * votes of its last head and the frames since it last found its head; null until a track
     * has been shown, an empty array once every track has been lost.
     */
    public static native double[][] getTrackedHeads();

    /**
     * Worker threads of the estimator inside the tracker, read before every frame's estimate
     * (so it may be called before the start or while the tracker runs). 0, the default, takes
     * the fewest threads that keep the estimate well inside the camera's frame interval,
     * judged from the frames just estimated; N takes N threads. The poses do not depend on it.
     * Returns 0, or 3 for a negative count, which changes nothing.
     */
    public static native int setEstimatorThreads(int threads);
}
