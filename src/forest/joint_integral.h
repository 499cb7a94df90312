#pragma once
// A depth integral and a mask integral interleaved over one region, so that every corner
// read of a split test fetches the sum and the count together.

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "forest/tree_descent.h"

struct SumCount {
    double sum;    // channel integral
    double count;  // foreground mask integral
};

// The same entry when both integrals hold whole numbers below 2^32 over the region: the sum in
// the low and the count in the high 32 bits of one word. Half the memory, one addition for both,
// and the four-entry sums below give the same doubles.
struct WholeSumCount {
    uint64_t packed;

    static WholeSumCount of(uint32_t sum, uint32_t count) { return {sum | static_cast<uint64_t>(count) << 32}; }
    uint32_t sum() const { return static_cast<uint32_t>(packed); }
    uint32_t count() const { return static_cast<uint32_t>(packed >> 32); }
};

struct JointIntegral {
    std::vector<SumCount> cells;            // the entries unless `whole`; kept from frame to frame
    std::vector<WholeSumCount> wholeCells;  // the entries when `whole`; kept from frame to frame
    bool whole = false;
    int originX = 0;  // integral column of the first entry
    int originY = 0;  // integral row of the first entry
    int step = 0;     // entries per row

    // Copies integral entries of rows region.y .. region.y + region.height and columns
    // region.x .. region.x + region.width (inclusive: the corners of every rectangle inside it),
    // as whole numbers when they all are whole numbers in [0, 2^32).
    void build(const cv::Mat& channelIntegral, const cv::Mat& maskIntegral, const PatchRect& region);

    // Sizes the storage of the chosen form for `rows` x `step` entries.
    void reshape(bool wholeEntries, int rows, int entriesPerRow);

    // The first entry of the form `Cell`.
    template <class Cell>
    Cell* data();
    template <class Cell>
    const Cell* data() const;
    template <class Cell>
    const Cell* at(int row, int column) const {
        return data<Cell>() + static_cast<size_t>(row - originY) * static_cast<size_t>(step) + (column - originX);
    }

    // Entry (row, column) of either form.
    SumCount entry(int row, int column) const;
};

template <>
inline SumCount* JointIntegral::data<SumCount>() { return cells.data(); }
template <>
inline WholeSumCount* JointIntegral::data<WholeSumCount>() { return wholeCells.data(); }
template <>
inline const SumCount* JointIntegral::data<SumCount>() const { return cells.data(); }
template <>
inline const WholeSumCount* JointIntegral::data<WholeSumCount>() const { return wholeCells.data(); }

// The four-entry sums of the rectangle w x h whose top-left entry is `topLeft`, as rectangleSum
// adds them: top-left + bottom-right - bottom-left - top-right.
inline void rectangleSums(const SumCount* topLeft, int w, int h, int step, double& sum, double& count) {
    const SumCount* bottomLeft = topLeft + static_cast<ptrdiff_t>(h) * step;
    const SumCount &a = topLeft[0], &b = bottomLeft[w], &c = bottomLeft[0], &d = topLeft[w];
    sum = a.sum + b.sum - c.sum - d.sum;
    count = a.count + b.count - c.count - d.count;
}

// Whole entries: the doubles' additions are exact. So is the packed sum modulo 2^64: it is
// the rectangle's sum plus 2^32 times its count, both in [0, 2^32).
inline void rectangleSums(const WholeSumCount* topLeft, int w, int h, int step, double& sum, double& count) {
    const WholeSumCount* bottomLeft = topLeft + static_cast<ptrdiff_t>(h) * step;
    const WholeSumCount rectangle{topLeft[0].packed + bottomLeft[w].packed - bottomLeft[0].packed - topLeft[w].packed};
    sum = static_cast<double>(rectangle.sum());
    count = static_cast<double>(rectangle.count());
}
