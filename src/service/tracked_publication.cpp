/*
 * Feeds each frame's heads to the HeadTracker and swaps its confirmed tracks into publishedTracks
 * under resultMutex. The tracking itself runs before the lock is taken, so a reader waits only for
 * the swap.
 */
#include "service/tracked_publication.h"

#include <mutex>

#include "estimation/frame_results.h"
#include "service/head_detections.h"
#include "service/publication.h"

std::vector<TrackedHead> publishedTracks;
bool tracksPublished = false;

namespace {
HeadTracker headTracker;  // used on the tracker thread only
}

void updateTrackedHeads(double frameSeconds) {
    headTracker.update(headDetections(frameMeans, frameClusters), frameSeconds);
    std::vector<TrackedHead> shown = headTracker.shownHeads();

    std::mutex* mutex = resultMutex.load();
    // Without a mutex the tracks have still advanced; only the publishing is skipped.
    if (mutex == nullptr) return;
    std::lock_guard<std::mutex> hold(*mutex);
    // Until the first track is shown the export keeps answering null.
    if (shown.empty() && !tracksPublished) return;
    publishedTracks.swap(shown);
    tracksPublished = true;
}

void resetTrackedHeads() {
    // A fresh tracker also numbers its ids from 1 again.
    headTracker = HeadTracker();
    std::mutex* mutex = resultMutex.load();
    if (mutex == nullptr) {
        publishedTracks.clear();
        tracksPublished = false;
        return;
    }
    std::lock_guard<std::mutex> hold(*mutex);
    publishedTracks.clear();
    tracksPublished = false;
}
