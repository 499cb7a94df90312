#pragma once
// Training patches in compact form: each patch keeps its depths (whole millimetres, as the
// camera gives them); rectangle means are summed from them, or from a patch's integral when
// many rectangles of one patch are needed.

#include <array>
#include <cstdint>
#include <vector>

#include "core/depth_rules.h"
#include "forest/tree_descent.h"

using PatchTarget = std::array<float, 6>;  // offset to the head centre (mm), then pitch, yaw, roll (deg)

struct PatchSet {
    int patchWidth = 0;
    int patchHeight = 0;
    std::vector<uint16_t> depths;  // per patch h x w, row by row
    std::vector<uint8_t> isHead;
    std::vector<PatchTarget> targets;  // meaningful for head patches

    size_t size() const { return isHead.size(); }
    size_t pixels() const { return static_cast<size_t>(patchWidth) * static_cast<size_t>(patchHeight); }
    const uint16_t* depthsOf(size_t index) const { return depths.data() + index * pixels(); }

    // Copies the patch at `patch` out of a frame's depth channel (CV_32FC1, whole millimetres
    // from 0 to 65535).
    void add(const cv::Mat& depth, const PatchRect& patch, bool head, const PatchTarget& target);
    void append(const PatchSet& other);
    void reserve(size_t patches);

    // The value rectangleMean gives on the frame's integral images for the rectangle at `r`
    // relative to the patch corner: exact sums of whole numbers, the same in any order.
    double rectangleMean(size_t index, const PatchRect& r) const;
};

// One patch's depth and foreground integrals, for many rectangle means of the same patch.
class PatchIntegral {
public:
    void build(const PatchSet& set, size_t index);

    // Equal to set.rectangleMean(index, r).
    double rectangleMean(const PatchRect& r) const {
        const size_t top = static_cast<size_t>(r.y) * stride_, bottom = top + static_cast<size_t>(r.height) * stride_;
        const size_t left = static_cast<size_t>(r.x), right = left + static_cast<size_t>(r.width);
        const double count = static_cast<double>(counts_[top + left] + counts_[bottom + right] - counts_[bottom + left] -
                                                 counts_[top + right]);
        const double sum =
            static_cast<double>(sums_[top + left] + sums_[bottom + right] - sums_[bottom + left] - sums_[top + right]);
        return rectangleMeanOf(sum, count);
    }

private:
    size_t stride_ = 0;
    std::vector<int64_t> sums_;    // (h + 1) x (w + 1)
    std::vector<int32_t> counts_;  // same layout
};
