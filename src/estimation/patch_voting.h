#pragma once
// Dense patch voting: patches on a grid inside the search window, one leaf per tree,
// one vote per confident and tight leaf.

#include <atomic>
#include <vector>

#include <opencv2/core.hpp>

#include "estimation/head_pose.h"
#include "estimation/worker_arena.h"
#include "forest/joint_integral.h"
#include "forest/packed_forest.h"

// The patch grid of one frame: rows of patches from the window's top, `stride` apart.
struct PatchGrid {
    PatchRect window;
    int patchWidth = 0;
    int patchHeight = 0;
    int stride = 1;

    int rowCount() const;      // rows y = window.y + k * stride with y < window.y + window.height - patchHeight
    int columnCount() const;   // the same along x
};

// What the voting reads: the cloud (patch centres) and the integrals over the grid's window.
struct VotingInput {
    const cv::Mat& pointCloud;    // CV_32FC3
    const JointIntegral& joint;   // covers the grid's window
};

// One row's patches that pass the two cheap tests, and their leaves (patch-major, trees in order).
struct RowPatches {
    int y = 0;
    std::vector<int> xs;
    std::vector<const cv::Vec3f*> centres;
    std::vector<const PackedLeaf*> leaves;
};

// The voting's working memory, kept from frame to frame by its owner.
struct VotingScratch {
    std::vector<RowPatches> rows;
    std::vector<std::vector<Vote>> rowVotes;
    std::vector<std::atomic<size_t>> treesDone;  // per row: trees that have descended its patches
};

// Appends the votes of every patch row in order (left to right, trees in forest order). The
// patches of all rows are selected first; then blocks of trees and rows descend on the arena's
// threads, and the block that completes a row's trees emits its votes. The result is the same
// on any number of threads.
void votePatches(const PackedForest& forest, const VotingInput& input, const PatchGrid& grid, float maxVariance,
                 float minForegroundProbability, WorkerArena& workers, VotingScratch& scratch,
                 std::vector<Vote>& votes);
