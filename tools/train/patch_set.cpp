/*
 * Stores patches as flat arrays in which patch i owns the i-th block of depths, the i-th flag and
 * the i-th target. The methods that add patches extend all three together, which keeps the indices
 * aligned. Rectangle means come from the stored depths directly, or from a PatchIntegral built
 * once for a patch and then asked for many rectangles.
 */
#include "train/patch_set.h"

#include <algorithm>

// The size copied is the set's own, not patch.width and patch.height, so it must be set beforehand
// and the patch must lie inside the image.
void PatchSet::add(const cv::Mat& depth, const PatchRect& patch, bool head, const PatchTarget& target) {
    for (int r = 0; r < patchHeight; ++r) {
        const float* row = depth.ptr<float>(patch.y + r) + patch.x;
        for (int c = 0; c < patchWidth; ++c) depths.push_back(static_cast<uint16_t>(row[c]));
    }
    isHead.push_back(head ? 1 : 0);
    targets.push_back(target);
}

void PatchSet::reserve(size_t patches) {
    depths.reserve(patches * pixels());
    isHead.reserve(patches);
    targets.reserve(patches);
}

// Both sets must have the same patch size, since the depths are joined as one run and found again
// by index.
void PatchSet::append(const PatchSet& other) {
    depths.insert(depths.end(), other.depths.begin(), other.depths.end());
    isHead.insert(isHead.end(), other.isHead.begin(), other.isHead.end());
    targets.insert(targets.end(), other.targets.begin(), other.targets.end());
}

double PatchSet::rectangleMean(size_t index, const PatchRect& r) const {
    const uint16_t* d = depthsOf(index);
    int64_t sum = 0, count = 0;
    for (int y = r.y; y < r.y + r.height; ++y) {
        const uint16_t* row = d + static_cast<size_t>(y) * static_cast<size_t>(patchWidth);
        for (int x = r.x; x < r.x + r.width; ++x) {
            // Sums the depth of each pixel but counts only foreground ones; build does the same,
            // so both means agree.
            sum += row[x];
            count += isForegroundDepth(row[x]) ? 1 : 0;
        }
    }
    return rectangleMeanOf(static_cast<double>(sum), static_cast<double>(count));
}

// Can be called again for another patch: it overwrites the old sums and reuses their memory.
void PatchIntegral::build(const PatchSet& set, size_t index) {
    const size_t w = static_cast<size_t>(set.patchWidth), h = static_cast<size_t>(set.patchHeight);
    stride_ = w + 1;
    sums_.resize(stride_ * (h + 1));
    counts_.resize(stride_ * (h + 1));
    // The first row and column are 0; every other entry is written below.
    std::fill(sums_.begin(), sums_.begin() + static_cast<std::ptrdiff_t>(stride_), 0);
    std::fill(counts_.begin(), counts_.begin() + static_cast<std::ptrdiff_t>(stride_), 0);
    const uint16_t* d = set.depthsOf(index);
    for (size_t y = 0; y < h; ++y) {
        sums_[(y + 1) * stride_] = 0;
        counts_[(y + 1) * stride_] = 0;
        int64_t sum = 0;
        int32_t count = 0;
        const size_t above = y * stride_, out = above + stride_;
        for (size_t x = 0; x < w; ++x) {
            sum += d[y * w + x];
            count += isForegroundDepth(d[y * w + x]) ? 1 : 0;
            // Row sum so far plus the entry above: for rows (1, 2) and (3, 4) the last entry is 3
            // + 7 = 10.
            sums_[out + x + 1] = sums_[above + x + 1] + sum;
            counts_[out + x + 1] = counts_[above + x + 1] + count;
        }
    }
}
