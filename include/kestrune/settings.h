#pragma once
// The tracking settings of one estimate, with the tracker's defaults.

namespace kestrune {

struct Settings {
    int stride = 5;                    // pixels between sampled patches, at least 1
    float maxVariance = 1000.0f;       // leaves with a larger variance cast no vote
    float clusterRadiusRatio = 1.0f;   // grouping radius^2 = 55884.9609375 / ratio^2, above 0
    float refineRadiusRatio = 6.0f;    // refinement radius^2 = 55884.95703125 / ratio^2, above 0
    int headThreshold = 400;           // votes per tree at stride 1 that make a head
    int maxDistance = 3000;            // mm; a depth is valid only below this, above 0 (the hosts' and tools' range)
    int threads = 0;                   // worker threads, 0..1024; 0 = all cores, 1 = serial
};

}  // namespace kestrune
