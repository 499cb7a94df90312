#pragma once
// Training patches in compact form: each patch keeps its own integral images of depth
// and foreground count, cut out of the frame's integral images.

#include <array>
#include <cstdint>
#include <vector>

#include "forest/tree_descent.h"

using PatchTarget = std::array<float, 6>;  // offset to the head centre (mm), then pitch, yaw, roll (deg)

struct PatchSet {
    int patchWidth = 0;
    int patchHeight = 0;
    std::vector<int32_t> depthSums;    // per patch (h+1) x (w+1): depth integral relative to the patch corner
    std::vector<uint16_t> maskCounts;  // per patch (h+1) x (w+1): foreground count integral, same layout
    std::vector<uint8_t> isHead;
    std::vector<PatchTarget> targets;  // meaningful for head patches

    size_t size() const { return isHead.size(); }
    size_t integralSize() const { return static_cast<size_t>(patchWidth + 1) * static_cast<size_t>(patchHeight + 1); }

    // Cuts the patch at `patch` out of a frame's integral images (CV_64FC1, exact integer sums).
    void add(const cv::Mat& depthIntegral, const cv::Mat& maskIntegral, const PatchRect& patch, bool head,
             const PatchTarget& target);
    void append(const PatchSet& other);

    // The same value rectangleMean gives on the frame's integral images for the
    // rectangle at `r` relative to the patch corner.
    double rectangleMean(size_t index, const PatchRect& r) const {
        const size_t stride = static_cast<size_t>(patchWidth + 1);
        const size_t base = index * integralSize();
        const size_t top = base + static_cast<size_t>(r.y) * stride, bottom = top + static_cast<size_t>(r.height) * stride;
        const size_t left = static_cast<size_t>(r.x), right = left + static_cast<size_t>(r.width);
        const double count = static_cast<double>(static_cast<int32_t>(maskCounts[top + left]) + maskCounts[bottom + right] -
                                                 maskCounts[bottom + left] - maskCounts[top + right]);
        const double sum = static_cast<double>(static_cast<int64_t>(depthSums[top + left]) + depthSums[bottom + right] -
                                               depthSums[bottom + left] - depthSums[top + right]);
        return sum / (count > 1.0 ? count : 1.0);
    }
};
