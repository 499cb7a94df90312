/*
 * Copies one region of two integral images into interleaved entries that hold a sum and its count
 * side by side. A first pass over the region decides between packed 32-bit pairs and doubles, then
 * the storage is sized and a second pass fills it.
 */
#include "forest/joint_integral.h"

namespace {

// The range test comes before the cast because converting an out-of-range double to uint32_t is
// undefined; NaN fails it too. 2.5 becomes 2, differs, and is refused.
bool wholeBelow2To32(double v) { return v >= 0.0 && v < 0x1p32 && v == static_cast<double>(static_cast<uint32_t>(v)); }

}  // namespace

void JointIntegral::reshape(bool wholeEntries, int rows, int entriesPerRow) {
    whole = wholeEntries;
    step = entriesPerRow;
    const size_t size = static_cast<size_t>(rows) * static_cast<size_t>(entriesPerRow);
    if (whole)
        wholeCells.resize(size);
    else
        cells.resize(size);
}

void JointIntegral::build(const cv::Mat& channelIntegral, const cv::Mat& maskIntegral, const PatchRect& region) {
    originX = region.x;
    originY = region.y;
    const int rows = region.height + 1, columns = region.width + 1;
    bool wholeEntries = true;
    // One entry that does not fit, such as a negative sum, puts the whole region into doubles,
    // since an integral has a single form.
    for (int r = 0; r < rows && wholeEntries; ++r) {
        const double* sums = channelIntegral.ptr<double>(originY + r) + originX;
        const double* counts = maskIntegral.ptr<double>(originY + r) + originX;
        for (int c = 0; c < columns; ++c) wholeEntries = wholeEntries && wholeBelow2To32(sums[c]) && wholeBelow2To32(counts[c]);
    }
    reshape(wholeEntries, rows, columns);
    for (int r = 0; r < rows; ++r) {
        const double* sums = channelIntegral.ptr<double>(originY + r) + originX;
        const double* counts = maskIntegral.ptr<double>(originY + r) + originX;
        const size_t first = static_cast<size_t>(r) * static_cast<size_t>(step);
        for (int c = 0; c < columns; ++c) {
            if (whole)
                wholeCells[first + c] = WholeSumCount::of(static_cast<uint32_t>(sums[c]), static_cast<uint32_t>(counts[c]));
            else
                cells[first + c] = {sums[c], counts[c]};
        }
    }
}

SumCount JointIntegral::entry(int row, int column) const {
    if (!whole) return *at<SumCount>(row, column);
    const WholeSumCount& e = *at<WholeSumCount>(row, column);
    return {static_cast<double>(e.sum()), static_cast<double>(e.count())};
}
