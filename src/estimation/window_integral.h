#pragma once
// The setup of one run in two passes: the search window from the valid points, then the
// depth and foreground integrals over that window only, interleaved. Outside the valid
// points' bounding box every depth is 0, so the window's entries equal those of the whole-image
// integrals that buildFeatureChannels computes, summed in the same order. Whole depths below
// 2^32 / (the image's area) give 32-bit entries (JointIntegral::whole), which hold the same numbers.

#include <opencv2/core.hpp>

#include "forest/joint_integral.h"

// Computes `window` and `joint` from the cloud (CV_32FC3), on `threads` threads (0 = all cores,
// 1 = serial; the result is the same). Returns false, leaving the caller to take
// buildFeatureChannels, when some point that is not valid has a depth other than 0 (negative
// or not a number), which the whole-image integrals would carry into the window.
bool buildWindowIntegral(const cv::Mat& pointCloud, int patchWidth, int patchHeight, int threads, PatchRect& window,
                         JointIntegral& joint);
