#pragma once
// A depth integral and a mask integral interleaved over one region, so that every corner
// read of a split test fetches the sum and the count together.

#include <vector>

#include <opencv2/core.hpp>

#include "forest/tree_descent.h"

struct SumCount {
    double sum;    // channel integral
    double count;  // foreground mask integral
};

struct JointIntegral {
    std::vector<SumCount> cells;  // kept from frame to frame
    int originX = 0;              // integral column of cells[0]
    int originY = 0;              // integral row of cells[0]
    int step = 0;                 // cells per row

    // Copies integral entries of rows region.y .. region.y + region.height and columns
    // region.x .. region.x + region.width (inclusive: the corners of every rectangle inside it).
    void build(const cv::Mat& channelIntegral, const cv::Mat& maskIntegral, const PatchRect& region);

    const SumCount* at(int row, int column) const {
        return cells.data() + static_cast<size_t>(row - originY) * static_cast<size_t>(step) + (column - originX);
    }
};
