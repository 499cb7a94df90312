#pragma once
// The setup of one run in two passes: the search window from the valid points, then the
// depth and foreground integrals over that window only, interleaved. Outside the valid
// points' bounding box every depth is 0, so the window's entries equal those of the whole-image
// integrals that buildFeatureChannels computes, summed in the same order. Whole depths below
// 2^32 / (the image's area) give 32-bit entries (JointIntegral::whole), which hold the same numbers.

#include <opencv2/core.hpp>

#include "estimation/worker_arena.h"
#include "forest/joint_integral.h"

// Computes `window` and `joint` from the cloud (CV_32FC3) on the arena's threads (the result is
// the same on any number). When some point that is not valid has a depth other than 0 (negative
// or not a number), which the whole-image integrals carry into the window, the entries start
// at row and column 0 of the image and hold the whole-image integrals' values.
void buildWindowIntegral(const cv::Mat& pointCloud, int patchWidth, int patchHeight, WorkerArena& workers,
                         PatchRect& window, JointIntegral& joint);
