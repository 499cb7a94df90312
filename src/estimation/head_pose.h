#pragma once
// The estimator's records: votes, head poses and vote clusters.

#include <array>
#include <vector>

// x, y, z of the head centre (mm, point-cloud coordinates), then the angles about x, y, z (deg).
using HeadPose = std::array<float, 6>;

struct Vote {
    HeadPose pose;                          // voted centre and the leaf's angles
    const float* leafVariance = nullptr;    // the casting leaf's variance
    const float* leafProbability = nullptr; // the casting leaf's foreground probability
};

// Copies of the votes that make up one detected head, in frame order.
using VoteCluster = std::vector<Vote>;
