/*
 * Both entry points claim the start first, then fill trackerParams, then run startTracker. A
 * refused start therefore returns before it can alter the parameters a running tracker uses.
 */
#include "service/tracker_entry.h"

#include "service/config_file.h"
#include "service/tracker.h"

void applyInitValues(const InitValues& values, TrackerParams& params) {
    params.treePathPrefix = values.treePathPrefix;
    params.treeCount = values.treeCount;
    // A float holds whole numbers exactly up to 2^24 (16,777,216); larger ones are rounded.
    params.maxVariance = static_cast<float>(values.maxVariance);
    params.clusterRadiusRatio = values.clusterRadiusRatio;
    params.refineRadiusRatio = static_cast<float>(values.refineRadiusRatio);
    params.stride = usableStride(values.stride);
    params.maxDistance = values.maxDistance;
    params.headThreshold = values.headThreshold;
}

int startTrackerWithConfig(bool visualize, const std::string& configPath) {
    if (!claimTrackerStart()) return startRefused;
    readConfigFile(configPath.c_str());
    // Set after the file is read, so the argument has the last word.
    trackerParams.visualize = visualize;
    return startTracker();
}

int startTrackerWithValues(bool visualize, const InitValues& values) {
    if (!claimTrackerStart()) return startRefused;
    applyInitValues(values, trackerParams);
    trackerParams.visualize = visualize;
    return startTracker();
}
