#include "estimation/window_integral.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <type_traits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "core/depth_rules.h"
#include "core/search_window.h"
#include "estimation/worker_arena.h"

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

// The same over the whole image, a band of rows per worker.
Bounds imageBounds(const cv::Mat& cloud, float smallDepth, int bands) {
    bands = std::max(1, std::min(bands, cloud.rows));
    thread_local std::vector<Bounds> bandBounds;  // reached by the workers through this reference
    std::vector<Bounds>& parts = bandBounds;
    parts.resize(static_cast<size_t>(bands));
    tbb::parallel_for(
        0, bands,
        [&](int k) {
            parts[static_cast<size_t>(k)] =
                rowBounds(cloud, bandStart(cloud.rows, bands, k), bandStart(cloud.rows, bands, k + 1), smallDepth);
        },
        tbb::static_partitioner());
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

// Row r + 1 of the entries gets the running sums of pixel row window.y + r from column window.x.
void rowSums(const cv::Mat& cloud, const PatchRect& window, int r, JointIntegral& joint) {
    const cv::Vec3f* points = cloud.ptr<cv::Vec3f>(window.y + r) + window.x;
    SumCount* out = entryRow<SumCount>(joint, r + 1);
    out[0] = {0.0, 0.0};
    SumCount run{0.0, 0.0};
    for (int c = 0; c < window.width; ++c) {
        run = plus(run, pointCell<SumCount>(points[c][2]));
        out[c + 1] = run;
    }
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

// When every partial sum is a whole number held exactly (whole depths in doubles, or in 32 bits
// with every entry below 2^32) the entries do not depend on the order of the additions: each
// band of rows is summed from zeros on its own, then shifted by the entry row above it. The
// bands are taken in order, by whichever worker is free; band k's true bottom row is band
// k - 1's plus its own, published as soon as band k - 1's is, and its rows are shifted where
// they were just summed. A band waits only for bands taken before it, which are running.
// The bottoms are published in band order, so one count of them tells a band when to go on.
template <class Cell>
void bandedIntegral(const cv::Mat& cloud, const PatchRect& window, int bands, JointIntegral& joint) {
    const size_t step = static_cast<size_t>(joint.step);
    bands = std::max(1, std::min(bands, window.height));
    // Kept per calling thread; the workers reach them through these references, not their own copies.
    thread_local std::vector<Cell> zeroRow, bandBottoms;
    std::vector<Cell>& zeros = zeroRow;
    std::vector<Cell>& bottoms = bandBottoms;
    zeros.assign(step, Cell{});
    bottoms.resize(static_cast<size_t>(bands) * step);
    std::atomic<int> nextBand{0}, published{0};
    auto sumBands = [&] {
        for (int k = nextBand.fetch_add(1, std::memory_order_relaxed); k < bands;
             k = nextBand.fetch_add(1, std::memory_order_relaxed)) {
            const int first = bandStart(window.height, bands, k), end = bandStart(window.height, bands, k + 1);
            integralRows<Cell>(cloud, window, first, end, zeros.data(), joint);
            const Cell* ownBottom = entryRow<Cell>(joint, end);
            Cell* bottom = bottoms.data() + static_cast<size_t>(k) * step;
            const Cell* above = k > 0 ? bottoms.data() + static_cast<size_t>(k - 1) * step : zeros.data();
            spinUntil([&] { return published.load(std::memory_order_acquire) >= k; });
            for (size_t c = 0; c < step; ++c) bottom[c] = plus(above[c], ownBottom[c]);
            published.store(k + 1, std::memory_order_release);
            if (k == 0) continue;
            for (int r = first + 1; r <= end; ++r) {
                Cell* out = entryRow<Cell>(joint, r);
                for (size_t c = 0; c < step; ++c) out[c] = plus(out[c], above[c]);
            }
        }
    };
    tbb::parallel_for(0, bands, [&](int) { sumBands(); }, tbb::static_partitioner());
}

// Adds each row's entry above to its running sum, down columns [begin, end).
void accumulateColumns(JointIntegral& joint, int rows, int begin, int end) {
    for (int r = 1; r <= rows; ++r) {
        const SumCount* above = entryRow<SumCount>(joint, r - 1);
        SumCount* out = entryRow<SumCount>(joint, r);
        for (int c = begin; c < end; ++c) out[c] = plus(above[c], out[c]);
    }
}

// The whole integral in the form `Cell`, from row 0 of zeros.
template <class Cell>
void integrate(const cv::Mat& cloud, const PatchRect& window, int threads, bool exactInAnyOrder, JointIntegral& joint) {
    Cell* top = joint.data<Cell>();
    std::fill(top, top + joint.step, Cell{});
    if (threads == 1) {
        integralRows<Cell>(cloud, window, 0, window.height, top, joint);
    } else if (exactInAnyOrder) {
        tbb::task_arena& arena = workerArena(threads);
        arena.execute([&] { bandedIntegral<Cell>(cloud, window, arena.max_concurrency(), joint); });
    } else if constexpr (std::is_same_v<Cell, SumCount>) {
        // Running sums of all rows at once, then the additions down the columns: the same
        // additions of the same values as the serial pass.
        workerArena(threads).execute([&] {
            tbb::parallel_for(tbb::blocked_range<int>(0, window.height), [&](const tbb::blocked_range<int>& range) {
                for (int r = range.begin(); r < range.end(); ++r) rowSums(cloud, window, r, joint);
            });
            tbb::parallel_for(tbb::blocked_range<int>(0, joint.step, 32), [&](const tbb::blocked_range<int>& range) {
                accumulateColumns(joint, window.height, range.begin(), range.end());
            });
        });
    }
}

}  // namespace

bool buildWindowIntegral(const cv::Mat& cloud, int patchWidth, int patchHeight, int threads, PatchRect& window,
                         JointIntegral& joint) {
    // Whole depths below this keep every entry, at most the image's area times the largest
    // depth, below 2^32.
    const double area = static_cast<double>(cloud.rows) * cloud.cols;
    const float smallDepth = static_cast<float>(std::min(0x1p23, std::floor(0x1p32 / std::max(1.0, area))));
    Bounds b;
    if (threads == 1) {
        b = rowBounds(cloud, 0, cloud.rows, smallDepth);
    } else {
        tbb::task_arena& arena = workerArena(threads);
        arena.execute([&] { b = imageBounds(cloud, smallDepth, arena.max_concurrency()); });
    }
    if (!b.plain) return false;
    window = searchWindowAround(b.minX, b.minY, b.maxX, b.maxY, patchWidth, patchHeight, cloud.cols, cloud.rows);

    // Entry (r, c) for r in y..y+height and c in x..x+width. Row y and column x are 0 (nothing
    // valid lies above or left of them); below, each entry is the one above plus the row's
    // running sum from column x, as cv::integral adds it from column 0 over zeros.
    const bool fitsIn32Bits = b.whole && b.small;
    joint.originX = window.x;
    joint.originY = window.y;
    joint.reshape(fitsIn32Bits, window.height + 1, window.width + 1);
    if (fitsIn32Bits)
        integrate<WholeSumCount>(cloud, window, threads, true, joint);
    else
        integrate<SumCount>(cloud, window, threads, b.whole, joint);
    return true;
}
