#pragma once
// Random trees that are valid tree files, for tests and benchmarks.

#include <cstdint>
#include <random>
#include <string>

#include "forest/regression_tree.h"

struct RandomTreeShape {
    int depth = 10;                 // deepest level; every node above it splits
    int patchSize = 80;             // square patch, pixels
    int maxThreshold = 300;         // thresholds drawn from -max..max, mm
    float votingLeafShare = 0.5f;   // share of leaves with foreground probability 1
    float maxOffset = 120.0f;       // leaf offsets drawn from -max..max, mm
    float maxAngle = 40.0f;         // leaf angles drawn from -max..max, degrees
    float maxVariance = 1500.0f;    // leaf variances drawn from 0..max
};

// Shallow trees on 40 x 40 patches, as the tests' small forests use them.
RandomTreeShape smallTreeShape(int depth, float maxOffset);

// A complete tree of the shape's depth; leaves fill the last level in order.
RegressionTree randomTree(std::mt19937& rng, const RandomTreeShape& shape);

// Writes `count` random trees as prefix000.data, prefix001.data, ...
bool writeRandomForest(const std::string& prefix, int count, uint32_t seed, const RandomTreeShape& shape,
                       std::string& error);
