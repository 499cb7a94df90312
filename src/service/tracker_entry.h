#pragma once
// What the two starting entry points do after their Java strings have been copied.

#include <cstdint>
#include <string>

#include "core/tracker_params.h"

// The arguments of init after visualize, as Java passes them.
struct InitValues {
    std::string treePathPrefix;
    int32_t treeCount = 0;
    int32_t maxVariance = 0;         // converted to float
    float clusterRadiusRatio = 0.0f;
    int32_t refineRadiusRatio = 0;   // converted to float
    int32_t stride = 0;              // raised to at least 1
    int32_t maxDistance = 0;         // mm
    int32_t headThreshold = 0;
};

// Stores the values into the eight file-borne fields; prints no summary.
void applyInitValues(const InitValues& values, TrackerParams& params);

// Claims the start, reads the configuration file (which ends the process when it cannot
// be opened), sets visualize and runs startTracker. 2 when the start is refused.
int startTrackerWithConfig(bool visualize, const std::string& configPath);

// Claims the start, applies the values, sets visualize and runs startTracker.
int startTrackerWithValues(bool visualize, const InitValues& values);
