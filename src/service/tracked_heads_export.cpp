/*
 * Copies the published tracks into a Java double[][], one row per track. The whole copy runs under
 * resultMutex, so the rows come from a single publication even while the tracker thread is
 * replacing the set.
 */
#include "service/tracked_heads_export.h"

#include <iostream>
#include <mutex>

#include "service/publication.h"
#include "service/tracked_publication.h"

jobjectArray exportTrackedHeads(JNIEnv* env) {
    std::mutex* mutex = resultMutex.load();
    if (mutex == nullptr) return nullptr;
    std::lock_guard<std::mutex> hold(*mutex);

    if (!tracksPublished) return nullptr;
    const jsize n = static_cast<jsize>(publishedTracks.size());
    jclass rowClass = env->FindClass("[D");
    if (rowClass == nullptr) return nullptr;
    jobjectArray rows = env->NewObjectArray(n, rowClass, nullptr);
    if (rows == nullptr) return nullptr;

    for (jsize i = 0; i < n; ++i) {
        jdoubleArray row = env->NewDoubleArray(trackedRowLength);
        if (row == nullptr) {
            std::cout << "Out of memory creating new Double Array" << std::flush;
            return nullptr;
        }
        const TrackedHead& t = publishedTracks[static_cast<size_t>(i)];
        // The order here is the row layout that Java reads, nine values to match trackedRowLength.
        // An id stays exact as a double up to 2^53.
        const jdouble values[trackedRowLength] = {static_cast<double>(t.id), t.centre[0],    t.centre[1],
                                                  t.centre[2],               t.direction[0], t.direction[1],
                                                  t.direction[2],            static_cast<double>(t.votes),
                                                  static_cast<double>(t.missedFrames)};
        env->SetDoubleArrayRegion(row, 0, trackedRowLength, values);
        env->SetObjectArrayElement(rows, i, row);
        // The outer array keeps the row alive, so the local reference can go at once; otherwise
        // one per track would pile up until the native method returns.
        env->DeleteLocalRef(row);
    }
    return rows;
}
