#pragma once
// Grows one regression tree of the library's kind from a set of training patches.

#include <cstdint>

#include "forest/regression_tree.h"
#include "train/patch_set.h"

struct TreeSettings {
    int maxDepth = 15;            // deepest level; the root is level 0
    int minPatches = 20;          // a node with fewer patches becomes a leaf
    int minLeafPatches = 5;       // a split must leave at least this many patches on each side
    int rectanglePairs = 2000;    // random rectangle pairs tried per node
    int thresholds = 10;          // random thresholds tried per rectangle pair
    int maxRectangle = 0;         // largest rectangle side, pixels; 0 = half the patch size
    int minRectangle = 1;         // smallest rectangle side, pixels
    double lambda = 5.0;          // regression weight 1 - exp(-level / lambda)
    double epsilon = 1.0;         // covariance regulariser, mm^2 and deg^2
    double angleWeight = 1.0;     // weight of the angles' entropy against the offsets' in a split
    double angleSpread = 1.0;     // mm^2 per deg^2 with which the angle spread enters a leaf's variance
    float noHeadVariance = 1e9f;  // variance written to leaves without head patches
    double headLeafShare = 1.0;   // a leaf whose head patches make up at least this share is written as a head leaf
    double valueMemoryMB = 2048;  // feature values held at once over the nodes of a level; larger nodes are read in chunks
};

struct TreeReport {
    int leaves = 0;
    int depth = 0;           // deepest level reached
    int headLeaves = 0;      // leaves written with probability 1: the ones that vote
    double meanAngleSpread = 0;  // over the head patches in head leaves: rms angle deviation, deg
    double meanOffsetSpread = 0; // same for the offsets, mm
};

// Trains the tree deterministically from `seed` (independent of the number of threads).
RegressionTree trainTree(const PatchSet& patches, const TreeSettings& settings, uint64_t seed, TreeReport* report = nullptr);
