#pragma once
// The tracking parameters: one module-level record, used on the tracker thread only.

#include <cstdint>
#include <string>

struct TrackerParams {
    std::string treePathPrefix;        // tree i is read from prefix + "%03d" + ".data"
    int32_t treeCount = 0;             // number of tree files
    float maxVariance = 1000.0f;       // leaves with a larger variance cast no vote
    float clusterRadiusRatio = 1.0f;   // grouping radius^2 = 55884.9609375 / ratio^2
    float refineRadiusRatio = 6.0f;    // refinement radius^2 = 55884.95703125 / ratio^2
    int32_t stride = 5;                // pixels between sampled patches
    int32_t maxDistance = 0;           // mm; a depth is valid only below this
    int32_t headThreshold = 400;       // votes that make a head, scaled by trees / stride^2
    bool visualize = false;            // show the viewer window
};

extern TrackerParams trackerParams;

// The camera range the Java host and the tools assume when neither a configuration file nor
// a flag gives one, mm. The library's own record starts at 0 (no depth is valid) until it
// is configured.
constexpr int32_t hostMaxDistance = 3000;

// What the Java host and the tools start from when they are given a forest but no
// configuration file: the record's initial values with the range hostMaxDistance.
TrackerParams hostTrackerParams();

// Raises a stride below 1 to 1, saying so on standard error. Every place a stride enters calls it.
int32_t usableStride(int32_t stride);
