#include "forest/joint_integral.h"

void JointIntegral::build(const cv::Mat& channelIntegral, const cv::Mat& maskIntegral, const PatchRect& region) {
    originX = region.x;
    originY = region.y;
    step = region.width + 1;
    const int rows = region.height + 1;
    cells.resize(static_cast<size_t>(rows) * static_cast<size_t>(step));
    for (int r = 0; r < rows; ++r) {
        const double* sums = channelIntegral.ptr<double>(originY + r) + originX;
        const double* counts = maskIntegral.ptr<double>(originY + r) + originX;
        SumCount* out = cells.data() + static_cast<size_t>(r) * static_cast<size_t>(step);
        for (int c = 0; c < step; ++c) out[c] = {sums[c], counts[c]};
    }
}
