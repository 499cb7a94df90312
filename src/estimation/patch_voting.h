#pragma once
// Dense patch voting: patches on a grid inside the search window, one leaf per tree,
// one vote per confident and tight leaf.

#include <vector>

#include "estimation/estimator_settings.h"
#include <opencv2/core.hpp>

#include "forest/joint_integral.h"
#include "estimation/head_pose.h"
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

// Appends the votes of patch row `row` (left to right, trees in forest order).
void votePatchRow(const PackedForest& forest, const VotingInput& input, const PatchGrid& grid, int row,
                  float maxVariance, float minForegroundProbability, std::vector<Vote>& votes);

// Appends the votes of every patch row in order. With threads != 1 the rows are voted
// concurrently and merged in row order, so the result equals the serial one.
void votePatches(const PackedForest& forest, const VotingInput& input, const PatchGrid& grid, float maxVariance,
                 float minForegroundProbability, int threads, std::vector<Vote>& votes);
