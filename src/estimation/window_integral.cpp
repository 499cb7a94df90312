#include "estimation/window_integral.h"

#include <algorithm>

#include "estimation/feature_channels.h"

namespace {

// Bounding box of the points with Z > 0; false when an invalid point has a depth other than 0.
bool validBounds(const cv::Mat& cloud, int& minX, int& minY, int& maxX, int& maxY) {
    minX = cloud.cols, minY = cloud.rows, maxX = 0, maxY = 0;
    bool plain = true;
    for (int r = 0; r < cloud.rows; ++r) {
        const cv::Vec3f* row = cloud.ptr<cv::Vec3f>(r);
        int first = -1, last = -1;
        for (int c = 0; c < cloud.cols; ++c) {
            const float z = row[c][2];
            if (z > 0.0f) {
                if (first < 0) first = c;
                last = c;
            } else {
                plain &= z == 0.0f;
            }
        }
        if (first >= 0) {
            minX = std::min(minX, first);
            maxX = std::max(maxX, last);
            minY = std::min(minY, r);
            maxY = r;
        }
    }
    return plain;
}

}  // namespace

bool buildWindowIntegral(const cv::Mat& cloud, int patchWidth, int patchHeight, PatchRect& window,
                         JointIntegral& joint) {
    int minX, minY, maxX, maxY;
    if (!validBounds(cloud, minX, minY, maxX, maxY)) return false;
    const int halfW = patchWidth / 2, halfH = patchHeight / 2;
    window.x = std::min(cloud.cols - 1, std::max(0, minX - halfW));
    window.y = std::min(cloud.rows - 1, std::max(0, minY - halfH));
    window.width = std::max(0, std::min(maxX - minX + patchWidth, cloud.cols - window.x));
    window.height = std::max(0, std::min(maxY - minY + patchHeight, cloud.rows - window.y));

    // Integral entry (r, c) for r in y..y+height and c in x..x+width. Row y and column x are 0
    // (nothing valid lies above or left of them); each row adds its running sum from column x
    // to the entry above, as cv::integral does from column 0 over zeros.
    joint.originX = window.x;
    joint.originY = window.y;
    joint.step = window.width + 1;
    joint.cells.resize(static_cast<size_t>(window.height + 1) * static_cast<size_t>(joint.step));
    SumCount* above = joint.cells.data();
    std::fill(above, above + joint.step, SumCount{0.0, 0.0});
    for (int r = 0; r < window.height; ++r) {
        const cv::Vec3f* points = cloud.ptr<cv::Vec3f>(window.y + r) + window.x;
        SumCount* out = above + joint.step;
        out[0] = {0.0, 0.0};
        double sum = 0.0, count = 0.0;
        for (int c = 0; c < window.width; ++c) {
            const float z = points[c][2];
            sum += static_cast<double>(z);
            count += z > 10.0f ? 1.0 : 0.0;
            out[c + 1] = {above[c + 1].sum + sum, above[c + 1].count + count};
        }
        above = out;
    }
    return true;
}
