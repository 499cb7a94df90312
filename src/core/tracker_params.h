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

// Raises a stride below 1 to 1, saying so on standard error. Every place a stride enters calls it.
int32_t usableStride(int32_t stride);
