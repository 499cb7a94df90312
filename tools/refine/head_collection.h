#pragma once
// Runs the estimator over labelled recordings and keeps, for every labelled head it finds,
// the leaves its cluster's votes came from.

#include <string>
#include <unordered_map>
#include <vector>

#include "core/tracker_params.h"
#include "estimation/pose_estimator.h"
#include "refine/leaf_refinement.h"

// Every leaf of a forest numbered in forest order (tree 0's leaves first).
struct ForestLeaves {
    explicit ForestLeaves(const RegressionForest& forest);

    std::vector<LeafAngles> angles() const;  // the leaves' angles, by number
    // The number of the leaf whose variance `leafVariance` points at; false for any other pointer.
    bool numberOf(const float* leafVariance, uint32_t& number) const;

    std::vector<size_t> treeStart;  // number of each tree's first leaf
    std::vector<const TreeLeaf*> leaves;

private:
    std::unordered_map<const float*, uint32_t> numbers_;
};

struct CollectedHead {
    std::vector<uint32_t> voteLeaves;  // one entry per vote of the head's cluster
    LeafAngles label{};
};

// Estimates every frame of the recording (frames in parallel, each on one thread) and appends
// the heads matched to a label within 100 mm, in frame order.
bool collectHeads(const PoseEstimator& estimator, const ForestLeaves& leaves, const TrackerParams& params,
                  const std::string& recording, std::vector<CollectedHead>& heads, std::string& error);
