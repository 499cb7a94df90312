#include "estimation/window_integral.h"

#include <algorithm>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include "estimation/worker_arena.h"

namespace {

struct Bounds {
    int minX, minY, maxX, maxY;
    bool plain = true;  // every point that is not valid has depth 0
    bool whole = true;  // every depth is a whole number below 2^23
};

Bounds merge(Bounds a, const Bounds& b) {
    a.minX = std::min(a.minX, b.minX), a.minY = std::min(a.minY, b.minY);
    a.maxX = std::max(a.maxX, b.maxX), a.maxY = std::max(a.maxY, b.maxY);
    a.plain = a.plain && b.plain;
    a.whole = a.whole && b.whole;
    return a;
}

// Bounding box of the points with Z > 0 in rows [begin, end).
// Whether the depths are whole is only looked at when `checkWhole`.
template <bool checkWhole>
Bounds rowBounds(const cv::Mat& cloud, int begin, int end) {
    Bounds b{cloud.cols, cloud.rows, 0, 0, true, true};
    for (int r = begin; r < end; ++r) {
        const cv::Vec3f* row = cloud.ptr<cv::Vec3f>(r);
        // Z > 0 or Z == 0 is Z >= 0: neither negative nor NaN. Checked without branches.
        // Adding 2^23 rounds a depth in [0, 2^23) to a whole number, so only whole ones come back.
        // Larger depths may be whole too, but their sums would not stay exact.
        unsigned odd = 0, fraction = 0;
        for (int c = 0; c < cloud.cols; ++c) {
            const float z = row[c][2];
            odd |= !(z >= 0.0f);
            if (checkWhole) fraction |= !(z < 0x1p23f) | ((z + 0x1p23f) - 0x1p23f != z);
        }
        b.plain = b.plain && odd == 0;
        b.whole = b.whole && fraction == 0;
        int first = 0;
        while (first < cloud.cols && !(row[first][2] > 0.0f)) ++first;
        if (first == cloud.cols) continue;
        int last = cloud.cols - 1;
        while (!(row[last][2] > 0.0f)) --last;
        b = merge(b, Bounds{first, r, last, r, true, true});
    }
    return b;
}

// Row r + 1 of the cells gets the running sums of pixel row window.y + r from column window.x.
void rowSums(const cv::Mat& cloud, const PatchRect& window, int r, JointIntegral& joint) {
    const cv::Vec3f* points = cloud.ptr<cv::Vec3f>(window.y + r) + window.x;
    SumCount* out = joint.cells.data() + static_cast<size_t>(r + 1) * static_cast<size_t>(joint.step);
    out[0] = {0.0, 0.0};
    double sum = 0.0, count = 0.0;
    for (int c = 0; c < window.width; ++c) {
        const float z = points[c][2];
        sum += static_cast<double>(z);
        count += z > 10.0f ? 1.0 : 0.0;
        out[c + 1] = {sum, count};
    }
}

// Rows r .. r + rows - 1 in one pass: each entry is the one above plus the row's running sum.
// The rows' running sums are independent, so their additions overlap instead of waiting on
// one another.
// `above` is the entry row over row r.
template <int rows>
void integralRowBlock(const cv::Mat& cloud, const PatchRect& window, int r, const SumCount* above, JointIntegral& joint) {
    const size_t step = static_cast<size_t>(joint.step);
    const cv::Vec3f* points[rows];
    SumCount* out[rows];
    double sum[rows], count[rows];
    for (int k = 0; k < rows; ++k) {
        points[k] = cloud.ptr<cv::Vec3f>(window.y + r + k) + window.x;
        out[k] = joint.cells.data() + static_cast<size_t>(r + 1 + k) * step;
        out[k][0] = {0.0, 0.0};
        sum[k] = 0.0, count[k] = 0.0;
    }
    for (int c = 0; c < window.width; ++c) {
        for (int k = 0; k < rows; ++k) {
            const float z = points[k][c][2];
            sum[k] += static_cast<double>(z);
            count[k] += z > 10.0f ? 1.0 : 0.0;
        }
        out[0][c + 1] = {above[c + 1].sum + sum[0], above[c + 1].count + count[0]};
        for (int k = 1; k < rows; ++k)
            out[k][c + 1] = {out[k - 1][c + 1].sum + sum[k], out[k - 1][c + 1].count + count[k]};
    }
}

// Rows [begin, end), summed from `above` (the entry row over row begin).
void integralRows(const cv::Mat& cloud, const PatchRect& window, int begin, int end, const SumCount* above,
                  JointIntegral& joint) {
    constexpr int block = 4;
    const size_t step = static_cast<size_t>(joint.step);
    int r = begin;
    for (; r + block <= end; r += block) {
        integralRowBlock<block>(cloud, window, r, above, joint);
        above = joint.cells.data() + static_cast<size_t>(r + block) * step;
    }
    for (; r < end; ++r) {
        integralRowBlock<1>(cloud, window, r, above, joint);
        above = joint.cells.data() + static_cast<size_t>(r + 1) * step;
    }
}

// With whole-number depths every partial sum is a whole number that a double holds exactly, so
// the entries do not depend on the order of the additions: each band of rows is summed from
// zeros on its own, then shifted by the entry row above it, the bands' bottom rows added up.
// One band per worker, statically, so that a band's shift mostly runs where its sums are cached.
void bandedIntegral(const cv::Mat& cloud, const PatchRect& window, int bands, JointIntegral& joint) {
    const size_t step = static_cast<size_t>(joint.step);
    bands = std::max(1, std::min(bands, window.height));
    auto bandStart = [&](int k) { return static_cast<int>(static_cast<long long>(window.height) * k / bands); };
    // Kept per calling thread; the workers reach them through these references, not their own copies.
    thread_local std::vector<SumCount> zeroRow, bandOffsets;
    std::vector<SumCount>& zeros = zeroRow;
    std::vector<SumCount>& offsets = bandOffsets;
    zeros.assign(step, SumCount{0.0, 0.0});
    offsets.assign(static_cast<size_t>(bands) * step, SumCount{0.0, 0.0});
    tbb::parallel_for(
        0, bands, [&](int k) { integralRows(cloud, window, bandStart(k), bandStart(k + 1), zeros.data(), joint); },
        tbb::static_partitioner());
    for (int k = 1; k < bands; ++k) {
        const SumCount* previous = offsets.data() + static_cast<size_t>(k - 1) * step;
        const SumCount* bottom = joint.cells.data() + static_cast<size_t>(bandStart(k)) * step;
        SumCount* offset = offsets.data() + static_cast<size_t>(k) * step;
        for (size_t c = 0; c < step; ++c)
            offset[c] = {previous[c].sum + bottom[c].sum, previous[c].count + bottom[c].count};
    }
    tbb::parallel_for(
        1, bands,
        [&](int k) {
            const SumCount* offset = offsets.data() + static_cast<size_t>(k) * step;
            for (int r = bandStart(k) + 1; r <= bandStart(k + 1); ++r) {
                SumCount* out = joint.cells.data() + static_cast<size_t>(r) * step;
                for (size_t c = 0; c < step; ++c) out[c] = {out[c].sum + offset[c].sum, out[c].count + offset[c].count};
            }
        },
        tbb::static_partitioner());
}

// Adds each row's entry above to its running sum, down columns [begin, end).
void accumulateColumns(JointIntegral& joint, int rows, int begin, int end) {
    for (int r = 1; r <= rows; ++r) {
        const SumCount* above = joint.cells.data() + static_cast<size_t>(r - 1) * static_cast<size_t>(joint.step);
        SumCount* out = joint.cells.data() + static_cast<size_t>(r) * static_cast<size_t>(joint.step);
        for (int c = begin; c < end; ++c) out[c] = {above[c].sum + out[c].sum, above[c].count + out[c].count};
    }
}

}  // namespace

bool buildWindowIntegral(const cv::Mat& cloud, int patchWidth, int patchHeight, int threads, PatchRect& window,
                         JointIntegral& joint) {
    const bool serial = threads == 1;
    Bounds b;
    if (serial) {
        b = rowBounds<false>(cloud, 0, cloud.rows);
    } else {
        workerArena(threads).execute([&] {
            b = tbb::parallel_reduce(
                tbb::blocked_range<int>(0, cloud.rows), Bounds{cloud.cols, cloud.rows, 0, 0, true},
                [&](const tbb::blocked_range<int>& range, Bounds acc) {
                    return merge(acc, rowBounds<true>(cloud, range.begin(), range.end()));
                },
                merge);
        });
    }
    if (!b.plain) return false;
    const int halfW = patchWidth / 2, halfH = patchHeight / 2;
    window.x = std::min(cloud.cols - 1, std::max(0, b.minX - halfW));
    window.y = std::min(cloud.rows - 1, std::max(0, b.minY - halfH));
    window.width = std::max(0, std::min(b.maxX - b.minX + patchWidth, cloud.cols - window.x));
    window.height = std::max(0, std::min(b.maxY - b.minY + patchHeight, cloud.rows - window.y));

    // Entry (r, c) for r in y..y+height and c in x..x+width. Row y and column x are 0 (nothing
    // valid lies above or left of them); below, each entry is the one above plus the row's
    // running sum from column x, as cv::integral adds it from column 0 over zeros.
    joint.originX = window.x;
    joint.originY = window.y;
    joint.step = window.width + 1;
    joint.cells.resize(static_cast<size_t>(window.height + 1) * static_cast<size_t>(joint.step));
    std::fill(joint.cells.begin(), joint.cells.begin() + joint.step, SumCount{0.0, 0.0});
    if (serial) {
        integralRows(cloud, window, 0, window.height, joint.cells.data(), joint);
    } else if (b.whole) {
        tbb::task_arena& arena = workerArena(threads);
        arena.execute([&] { bandedIntegral(cloud, window, arena.max_concurrency(), joint); });
    } else {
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
    return true;
}
