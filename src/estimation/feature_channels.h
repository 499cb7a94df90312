#pragma once
// Per-frame images: X/Y/Z channels, depth and foreground integrals, and the search window.

#include <array>
#include <vector>

#include <opencv2/core.hpp>

#include "forest/joint_integral.h"
#include "forest/tree_descent.h"

// Three rows x cols CV_32FC1 images holding X, Y and Z of every point.
std::array<cv::Mat, 3> splitPointCloud(const cv::Mat& pointCloud);

// The rectangle in which patches are sampled: the valid region grown by half a patch
// on the top-left and one patch in size, clamped to the image.
PatchRect computeSearchWindow(const cv::Mat& pointCloud, int patchWidth, int patchHeight);

// Everything the voting stage reads, rebuilt from the cloud on every run.
struct FeatureChannels {
    std::array<cv::Mat, 3> channelImages;  // X, Y, Z
    cv::Mat depthIntegral;                 // CV_64FC1 integral of Z
    cv::Mat foregroundMask;                // CV_32FC1, 1 where Z > 10
    cv::Mat maskIntegral;                  // CV_64FC1 integral of the mask
    std::vector<cv::Mat> featureChannels;  // { depthIntegral }
    PatchRect searchWindow;
    JointIntegral joint;                   // depthIntegral and maskIntegral interleaved over searchWindow
};

// Fills `out` from the cloud, reusing its storage when the sizes match.
void buildFeatureChannels(const cv::Mat& pointCloud, int patchWidth, int patchHeight, FeatureChannels& out);
