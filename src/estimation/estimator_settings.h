#pragma once
// The values one run of the estimator takes from the tracking parameters.

struct EstimatorSettings {
    float maxVariance = 1000.0f;       // leaves with a larger variance cast no vote
    float clusterRadiusRatio = 1.0f;   // grouping radius^2 = 55884.9609375 / ratio^2
    float refineRadiusRatio = 6.0f;    // refinement radius^2 = 55884.95703125 / ratio^2
    int stride = 5;                    // pixels between sampled patches, at least 1
    int headThreshold = 400;           // votes per tree at stride 1 that make a head
    int threads = 0;                   // worker threads for voting; 0 = all cores, 1 = serial
};
