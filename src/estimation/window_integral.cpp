#include "estimation/window_integral.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "core/depth_rules.h"
#include "core/search_window.h"

namespace {

struct Bounds {
    int minX, minY, maxX, maxY;
    bool plain = true;  // every point that is not valid has depth 0
    bool whole = true;  // every depth is a whole number below 2^23
    bool small = true;  // and below the `smallDepth` of the pass
};

Bounds merge(Bounds a, const Bounds& b) {
    a.minX = std::min(a.minX, b.minX), a.minY = std::min(a.minY, b.minY);
    a.maxX = std::max(a.maxX, b.maxX), a.maxY = std::max(a.maxY, b.maxY);
    a.plain = a.plain && b.plain;
    a.whole = a.whole && b.whole;
    a.small = a.small && b.small;
    return a;
}

// No points yet: merging keeps the other side's box and flags.
Bounds noPoints(const cv::Mat& cloud) { return Bounds{cloud.cols, cloud.rows, 0, 0, true, true, true}; }

// First row of band k when `rows` rows are split into `bands` bands of about equal size.
int bandStart(int rows, int bands, int k) { return static_cast<int>(static_cast<long long>(rows) * k / bands); }

// Bounding box of the points with Z > 0 in rows [begin, end), and the depths' flags.
Bounds rowBounds(const cv::Mat& cloud, int begin, int end, float smallDepth) {
    Bounds b = noPoints(cloud);
    for (int r = begin; r < end; ++r) {
        const cv::Vec3f* row = cloud.ptr<cv::Vec3f>(r);
        // Z > 0 or Z == 0 is Z >= 0: neither negative nor NaN. Checked without branches.
        // Adding 2^23 rounds a depth in [0, 2^23) to a whole number, so only whole ones come back.
        // Larger depths may be whole too, but their sums would not stay exact.
        int odd = 0, fraction = 0, large = 0, valid = 0;
        for (int c = 0; c < cloud.cols; ++c) {
            const float z = row[c][2];
            odd |= !(z >= 0.0f);
            fraction |= !(z < 0x1p23f) | ((z + 0x1p23f) - 0x1p23f != z);
            large |= !(z < smallDepth);
            valid |= z > 0.0f;
        }
        b.plain = b.plain && odd == 0;
        b.whole = b.whole && fraction == 0;
        b.small = b.small && large == 0;
        if (valid == 0) continue;
        int first = 0;
        while (!(row[first][2] > 0.0f)) ++first;
        int last = cloud.cols - 1;
        while (!(row[last][2] > 0.0f)) --last;
        b = merge(b, Bounds{first, r, last, r, true, true, true});
    }
    return b;
}

// The same over the whole image, a band of rows per thread.
Bounds imageBounds(const cv::Mat& cloud, float smallDepth, WorkerArena& workers) {
    const int bands = std::max(1, std::min(workers.concurrency(), cloud.rows));
    std::vector<Bounds> parts(static_cast<size_t>(bands));
    workers.forEach(bands, [&](int k) {
        parts[static_cast<size_t>(k)] =
            rowBounds(cloud, bandStart(cloud.rows, bands, k), bandStart(cloud.rows, bands, k + 1), smallDepth);
    });
    Bounds b = noPoints(cloud);
    for (const Bounds& part : parts) b = merge(b, part);
    return b;
}

// A point's own entry, and the sum of two entries.
template <class Cell>
Cell pointCell(float z);
template <>
SumCount pointCell<SumCount>(float z) {
    return {static_cast<double>(z), isForegroundDepth(z) ? 1.0 : 0.0};
}
template <>
WholeSumCount pointCell<WholeSumCount>(float z) {
    // Whole depths below 2^23: the signed conversion is exact and cheaper.
    return WholeSumCount::of(static_cast<uint32_t>(static_cast<int32_t>(z)), isForegroundDepth(z) ? 1u : 0u);
}
SumCount plus(const SumCount& a, const SumCount& b) { return {a.sum + b.sum, a.count + b.count}; }
// No partial sum of an entry passes 2^32, so the packed halves never carry into each other.
WholeSumCount plus(const WholeSumCount& a, const WholeSumCount& b) { return {a.packed + b.packed}; }

template <class Cell>
Cell* entryRow(JointIntegral& joint, int r) {
    return joint.data<Cell>() + static_cast<size_t>(r) * static_cast<size_t>(joint.step);
}

// Rows r .. r + rows - 1 in one pass: each entry is the one above plus the row's running sum.
// The rows' running sums are independent, so their additions overlap instead of waiting on
// one another.
// `above` is the entry row over row r.
template <class Cell, int rows>
void integralRowBlock(const cv::Mat& cloud, const PatchRect& window, int r, const Cell* above, JointIntegral& joint) {
    const cv::Vec3f* points[rows];
    Cell* out[rows];
    Cell run[rows];
    for (int k = 0; k < rows; ++k) {
        points[k] = cloud.ptr<cv::Vec3f>(window.y + r + k) + window.x;
        out[k] = entryRow<Cell>(joint, r + 1 + k);
        out[k][0] = Cell{};
        run[k] = Cell{};
    }
    for (int c = 0; c < window.width; ++c) {
        for (int k = 0; k < rows; ++k) run[k] = plus(run[k], pointCell<Cell>(points[k][c][2]));
        out[0][c + 1] = plus(above[c + 1], run[0]);
        for (int k = 1; k < rows; ++k) out[k][c + 1] = plus(out[k - 1][c + 1], run[k]);
    }
}

// Rows [begin, end), summed from `above` (the entry row over row begin).
template <class Cell>
void integralRows(const cv::Mat& cloud, const PatchRect& window, int begin, int end, const Cell* above,
                  JointIntegral& joint) {
    // Rows of doubles in fours, whose additions wait on one another; whole entries add at once.
    constexpr int block = std::is_same_v<Cell, SumCount> ? 4 : 1;
    int r = begin;
    for (; r + block <= end; r += block) {
        integralRowBlock<Cell, block>(cloud, window, r, above, joint);
        above = entryRow<Cell>(joint, r + block);
    }
    for (; r < end; ++r) {
        integralRowBlock<Cell, 1>(cloud, window, r, above, joint);
        above = entryRow<Cell>(joint, r + 1);
    }
}

// The entries over `region` in `bands` bands of rows. Each band is summed from zeros on its own;
// then, in band order, each band's bottom row gets the true bottom row above it added; last,
// every other row of a band gets the same row added. When some partial sums are not whole
// numbers held exactly, only one band keeps the order of the additions of cv::integral.
template <class Cell>
void bandedIntegral(const cv::Mat& cloud, const PatchRect& region, int bands, WorkerArena& workers,
                    JointIntegral& joint) {
    Cell* top = joint.data<Cell>();
    std::fill(top, top + joint.step, Cell{});
    bands = std::max(1, std::min(bands, region.height));
    const size_t step = static_cast<size_t>(joint.step);
    workers.forEach(bands, [&](int k) {
        integralRows<Cell>(cloud, region, bandStart(region.height, bands, k), bandStart(region.height, bands, k + 1),
                           top, joint);
    });
    for (int k = 1; k < bands; ++k) {
        const Cell* above = entryRow<Cell>(joint, bandStart(region.height, bands, k));
        Cell* bottom = entryRow<Cell>(joint, bandStart(region.height, bands, k + 1));
        for (size_t c = 0; c < step; ++c) bottom[c] = plus(above[c], bottom[c]);
    }
    // Band 0 is done.
    workers.forEach(bands, [&](int k) {
        if (k == 0) return;
        const int first = bandStart(region.height, bands, k), end = bandStart(region.height, bands, k + 1);
        const Cell* above = entryRow<Cell>(joint, first);
        for (int r = first + 1; r < end; ++r) {
            Cell* out = entryRow<Cell>(joint, r);
            for (size_t c = 0; c < step; ++c) out[c] = plus(out[c], above[c]);
        }
    });
}

}  // namespace

void buildWindowIntegral(const cv::Mat& cloud, int patchWidth, int patchHeight, WorkerArena& workers,
                         PatchRect& window, JointIntegral& joint) {
    // Whole depths below this keep every entry, at most the image's area times the largest
    // depth, below 2^32.
    const double area = static_cast<double>(cloud.rows) * cloud.cols;
    const float smallDepth = static_cast<float>(std::min(0x1p23, std::floor(0x1p32 / std::max(1.0, area))));
    const Bounds b = imageBounds(cloud, smallDepth, workers);
    window = searchWindowAround(b.minX, b.minY, b.maxX, b.maxY, patchWidth, patchHeight, cloud.cols, cloud.rows);

    // Entry (r, c) for r in y..y+height and c in x..x+width. Row y and column x are 0 (nothing
    // valid lies above or left of them); below, each entry is the one above plus the row's
    // running sum from column x, as cv::integral adds it from column 0 over zeros. Other depths
    // at points that are not valid count wherever they lie: then the entries start at row and column 0.
    const PatchRect region =
        b.plain ? window : PatchRect{0, 0, window.x + window.width, window.y + window.height};
    const bool exactInAnyOrder = b.plain && b.whole, fitsIn32Bits = exactInAnyOrder && b.small;
    const int bands = exactInAnyOrder ? workers.concurrency() : 1;
    joint.originX = region.x;
    joint.originY = region.y;
    joint.reshape(fitsIn32Bits, region.height + 1, region.width + 1);
    if (fitsIn32Bits)
        bandedIntegral<WholeSumCount>(cloud, region, bands, workers, joint);
    else
        bandedIntegral<SumCount>(cloud, region, bands, workers, joint);
}
