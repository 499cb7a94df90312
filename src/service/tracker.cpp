/*
 * Guards the start with one atomic flag, then sets up the mutex, the estimator, the sensor and the
 * main loop in that order. claimTrackerStart must succeed before startTracker is called, because
 * startTracker replaces the global poseEstimator without a lock.
 */
#include "service/tracker.h"

#include <atomic>
#include <iostream>

#include "acquisition/depth_sensor.h"
#include "core/tracker_params.h"
#include "estimation/pose_estimator.h"
#include "service/main_loop.h"
#include "service/publication.h"
#include "viewer/initial_framing.h"

PoseEstimator* poseEstimator = nullptr;

namespace {
std::atomic<bool> trackerClaimed{false};
}

bool claimTrackerStart() {
    bool expected = false;
    // The exchange is atomic, so of several threads calling together just one turns false into
    // true.
    if (trackerClaimed.compare_exchange_strong(expected, true)) return true;
    std::cerr << "the tracker is already starting or running; this start is refused" << std::endl;
    return false;
}

int startTracker() {
    createResultMutex();

    // A retry after a failed load replaces the estimator that never ran.
    delete poseEstimator;
    poseEstimator = new PoseEstimator();
    if (!poseEstimator->loadForest(trackerParams.treePathPrefix.c_str(), trackerParams.treeCount)) {
        std::cerr << "could not read forest!" << std::endl;
        trackerClaimed.store(false);
        return startForestFailed;
    }

    setCloudUpdateHook(frameCameraOnce);
    openSensor();
    runMainLoop();
    return 0;
}
