#pragma once
// Dense patch voting: patches on a grid inside the search window, one leaf per tree,
// one vote per confident and tight leaf.

#include <vector>

#include "estimation/estimator_settings.h"
#include "estimation/feature_channels.h"
#include "estimation/head_pose.h"
#include "forest/regression_forest.h"

// The patch grid of one frame: rows of patches from the window's top, `stride` apart.
struct PatchGrid {
    PatchRect window;
    int patchWidth = 0;
    int patchHeight = 0;
    int stride = 1;

    int rowCount() const;      // rows y = window.y + k * stride with y < window.y + window.height - patchHeight
    int columnCount() const;   // the same along x
};

// Appends the votes of patch row `row` (left to right, trees in forest order).
void votePatchRow(const RegressionForest& forest, const FeatureChannels& channels, const PatchGrid& grid, int row,
                  float maxVariance, float minForegroundProbability, std::vector<Vote>& votes);

// Appends the votes of every patch row in order. With threads != 1 the rows are voted
// concurrently and merged in row order, so the result equals the serial one.
void votePatches(const RegressionForest& forest, const FeatureChannels& channels, const PatchGrid& grid,
                 float maxVariance, float minForegroundProbability, int threads, std::vector<Vote>& votes);
