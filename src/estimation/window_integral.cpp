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
};

Bounds merge(Bounds a, const Bounds& b) {
    a.minX = std::min(a.minX, b.minX), a.minY = std::min(a.minY, b.minY);
    a.maxX = std::max(a.maxX, b.maxX), a.maxY = std::max(a.maxY, b.maxY);
    a.plain = a.plain && b.plain;
    return a;
}

// Bounding box of the points with Z > 0 in rows [begin, end).
Bounds rowBounds(const cv::Mat& cloud, int begin, int end) {
    Bounds b{cloud.cols, cloud.rows, 0, 0, true};
    for (int r = begin; r < end; ++r) {
        const cv::Vec3f* row = cloud.ptr<cv::Vec3f>(r);
        // Z > 0 or Z == 0 is Z >= 0: neither negative nor NaN. Checked without branches.
        unsigned odd = 0;
        for (int c = 0; c < cloud.cols; ++c) odd |= !(row[c][2] >= 0.0f);
        b.plain = b.plain && odd == 0;
        int first = 0;
        while (first < cloud.cols && !(row[first][2] > 0.0f)) ++first;
        if (first == cloud.cols) continue;
        int last = cloud.cols - 1;
        while (!(row[last][2] > 0.0f)) --last;
        b = merge(b, Bounds{first, r, last, r, true});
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
template <int rows>
void integralRowBlock(const cv::Mat& cloud, const PatchRect& window, int r, JointIntegral& joint) {
    const size_t step = static_cast<size_t>(joint.step);
    const SumCount* above = joint.cells.data() + static_cast<size_t>(r) * step;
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

void integralRows(const cv::Mat& cloud, const PatchRect& window, JointIntegral& joint) {
    constexpr int block = 4;
    int r = 0;
    for (; r + block <= window.height; r += block) integralRowBlock<block>(cloud, window, r, joint);
    for (; r < window.height; ++r) integralRowBlock<1>(cloud, window, r, joint);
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
        b = rowBounds(cloud, 0, cloud.rows);
    } else {
        workerArena(threads).execute([&] {
            b = tbb::parallel_reduce(
                tbb::blocked_range<int>(0, cloud.rows), Bounds{cloud.cols, cloud.rows, 0, 0, true},
                [&](const tbb::blocked_range<int>& range, Bounds acc) {
                    return merge(acc, rowBounds(cloud, range.begin(), range.end()));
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
        integralRows(cloud, window, joint);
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
