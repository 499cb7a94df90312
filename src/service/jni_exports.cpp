// The JNI exports of orvel.kestrune.Kestrune.
#include <jni.h>

#include "service/head_pose_export.h"
#include "service/jni_strings.h"
#include "service/thread_budget.h"
#include "service/tracked_heads_export.h"
#include "service/tracker.h"
#include "service/tracker_entry.h"

extern "C" {

// Copies the path into a std::string first, so the start code does not depend on characters owned
// by the JVM. If the copy fails, the tracker is not started.
JNIEXPORT jint JNICALL Java_orvel_kestrune_Kestrune_initConfig(JNIEnv* env, jobject, jboolean visualize,
                                                               jstring configPath) {
    std::string path;
    if (!copyJavaString(env, configPath, "initConfig: the configuration path", path)) return startBadArgument;
    return startTrackerWithConfig(visualize != JNI_FALSE, path);
}

// Starts the tracker from single values instead of a file.
JNIEXPORT jint JNICALL Java_orvel_kestrune_Kestrune_init(JNIEnv* env, jobject, jboolean visualize,
                                                         jstring treePathPrefix, jint treeCount, jint maxVariance,
                                                         jfloat clusterRadiusRatio, jint refineRadiusRatio,
                                                         jint stride, jint maxDistance, jint headThreshold) {
    // The values are matched to the members by position, so this order must follow InitValues; two
    // swapped integers would still compile. The prefix stays empty until the copy below.
    InitValues values{{}, treeCount, maxVariance, clusterRadiusRatio, refineRadiusRatio,
                      stride, maxDistance, headThreshold};
    if (!copyJavaString(env, treePathPrefix, "init: the tree path prefix", values.treePathPrefix))
        return startBadArgument;
    return startTrackerWithValues(visualize != JNI_FALSE, values);
}

// Java callers have to expect null here, for instance before the first heads are published.
JNIEXPORT jobjectArray JNICALL Java_orvel_kestrune_Kestrune_getHeadPose(JNIEnv* env, jobject) {
    return exportHeadPoses(env);
}

// Passes on the environment of the calling thread, since a JNIEnv is valid on its own thread only.
JNIEXPORT jobjectArray JNICALL Java_orvel_kestrune_Kestrune_getTrackedHeads(JNIEnv* env, jobject) {
    return exportTrackedHeads(env);
}

// 0 when taken; 3 (a bad argument) for a negative count, which changes nothing.
JNIEXPORT jint JNICALL Java_orvel_kestrune_Kestrune_setEstimatorThreads(JNIEnv*, jobject, jint threads) {
    // Zero is accepted too, as setTrackerThreads refuses only counts below it.
    return setTrackerThreads(threads) ? 0 : startBadArgument;
}

}  // extern "C"
