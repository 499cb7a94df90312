#pragma once
// Sending one patch down the trees with integral-image rectangle tests.

#include <vector>

#include <opencv2/core.hpp>

#include "core/patch_rect.h"
#include "forest/regression_forest.h"

// Four-entry sum over an integral image (CV_64FC1, (rows+1) x (cols+1)).
double rectangleSum(const cv::Mat& integral, const PatchRect& r);

// The channel's sum over the rectangle divided by its foreground pixel count (at least 1).
double rectangleMean(const cv::Mat& channelIntegral, const cv::Mat& maskIntegral, const PatchRect& r);

// The leaf that `patch` reaches in `tree`.
const TreeLeaf& descendTree(const RegressionTree& tree, const std::vector<cv::Mat>& featureChannels,
                            const cv::Mat& maskIntegral, const PatchRect& patch);

// One leaf per tree, in forest order.
std::vector<const TreeLeaf*> collectLeaves(const RegressionForest& forest, const std::vector<cv::Mat>& featureChannels,
                                           const cv::Mat& maskIntegral, const PatchRect& patch);
