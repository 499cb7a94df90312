#include "service/tracker.h"

#include <atomic>
#include <iostream>

#include "acquisition/depth_sensor.h"
#include "estimation/pose_estimator.h"
#include "service/main_loop.h"
#include "service/publication.h"
#include "service/tracker_params.h"

PoseEstimator* poseEstimator = nullptr;
EstimatorWorkspace* estimatorWorkspace = nullptr;

namespace {
std::atomic<bool> trackerClaimed{false};
}

bool claimTrackerStart() {
    bool expected = false;
    if (trackerClaimed.compare_exchange_strong(expected, true)) return true;
    std::cerr << "the tracker is already starting or running; this start is refused" << std::endl;
    return false;
}

int startTracker() {
    createResultMutex();

    // A retry after a failed load replaces the estimator that never ran.
    delete poseEstimator;
    poseEstimator = new PoseEstimator();
    if (!estimatorWorkspace) estimatorWorkspace = new EstimatorWorkspace();
    if (!poseEstimator->loadForest(trackerParams.treePathPrefix.c_str())) {
        std::cerr << "could not read forest!" << std::endl;
        trackerClaimed.store(false);
        return startForestFailed;
    }

    openSensor();
    runMainLoop();
    return 0;
}
