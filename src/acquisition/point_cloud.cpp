/*
 * Turns a depth map into a cloud of 3-D points with a pinhole projection around the principal
 * point, and counts the valid ones. projectDepthMap walks the rows; where 128-bit SIMD exists, the
 * wide loop takes whole groups of eight columns and the scalar loop finishes the row. Both loops
 * must keep the same validity test and arithmetic. The cloud has to be shaped beforehand, since
 * its rows and columns set the loop bounds.
 */
#include "acquisition/point_cloud.h"

#include <cmath>

#include <opencv2/core/hal/intrin.hpp>

cv::Mat pointCloud;

void shapePointCloud(cv::Mat& cloud) {
    if (cloud.rows != cloudRows || cloud.cols != cloudCols || cloud.type() != CV_32FC3)
        cloud.create(cloudRows, cloudCols, CV_32FC3);
}

// With 120 mm and a doubled pixel size of 0.2084 mm this gives about 575.8 pixels.
float focalLengthFrom(uint64_t zeroPlaneDistance, double zeroPlanePixelSize) {
    return static_cast<float>(static_cast<double>(zeroPlaneDistance) / zeroPlanePixelSize);
}

namespace {

// Both bounds are exclusive: with a limit of 1000, a depth of 999 is valid while 0 and 1000 are
// not.
bool validDepth(float z, float limit) { return z < limit && z > 0.0f; }

// Columns [from, to) of one row, one point at a time.
int projectColumns(const uint16_t* depthRow, int r, int from, int to, float focalLength, float limit,
                   cv::Vec3f* row) {
    int valid = 0;
    const float dy = static_cast<float>(r - principalRow);
    for (int c = from; c < to; ++c) {
        const float z = static_cast<float>(depthRow[c]);
        if (validDepth(z, limit)) {
            // Column 420 at depth 1000 with a focal length of 500 gives X = 100 * 1000 / 500 = 200
            // mm. Multiplying before dividing must match the SIMD loop, or the two could round
            // differently.
            row[c] = cv::Vec3f(static_cast<float>(c - principalColumn) * z / focalLength, dy * z / focalLength, z);
            ++valid;
        } else {
            row[c] = cv::Vec3f(0.0f, 0.0f, 0.0f);
        }
    }
    return valid;
}

#if CV_SIMD128
// Eight columns at a time from `from`; returns the first column left for projectColumns. The
// same operations in the same order as one point at a time, so the same bits.
int projectColumnsInEights(const uint16_t* depthRow, int r, int from, int to, float focalLength, float limit,
                           cv::Vec3f* row, int& valid) {
    const cv::v_float32x4 f = cv::v_setall_f32(focalLength), max = cv::v_setall_f32(limit),
                          zero = cv::v_setzero_f32(), dy = cv::v_setall_f32(static_cast<float>(r - principalRow));
    cv::v_int32x4 counted = cv::v_setzero_s32();
    int c = from;
    // A row of 640 columns takes 80 rounds and leaves nothing over; a width of 644 would leave the
    // last four to projectColumns.
    for (; c + 8 <= to; c += 8) {
        cv::v_uint32x4 low, high;
        cv::v_expand(cv::v_load(depthRow + c), low, high);
        for (int half = 0; half < 2; ++half) {
            const int first = c + 4 * half;
            const cv::v_float32x4 z = cv::v_cvt_f32(cv::v_reinterpret_as_s32(half == 0 ? low : high));
            const cv::v_float32x4 dx =
                cv::v_cvt_f32(cv::v_setall_s32(first - principalColumn) + cv::v_int32x4(0, 1, 2, 3));
            const cv::v_float32x4 inside = (z < max) & (z > zero);
            counted -= cv::v_reinterpret_as_s32(inside);  // each valid lane is -1
            cv::v_store_interleave(reinterpret_cast<float*>(row + first), cv::v_select(inside, dx * z / f, zero),
                                   cv::v_select(inside, dy * z / f, zero), cv::v_select(inside, z, zero));
        }
    }
    valid += cv::v_reduce_sum(counted);
    return c;
}
#endif

}  // namespace

int projectDepthMap(const uint16_t* depth, int xRes, float focalLength, int32_t maxDistance, cv::Mat& cloud) {
    // Every valid point divides by the focal length, so an unusable one clears the cloud instead
    // of filling it with infinities or NaN.
    if (!std::isfinite(focalLength) || focalLength == 0.0f) {
        cloud.setTo(cv::Scalar::all(0.0));
        return 0;
    }
    const float limit = static_cast<float>(maxDistance);
    int valid = 0;
    for (int r = 0; r < cloud.rows; ++r) {
        cv::Vec3f* row = cloud.ptr<cv::Vec3f>(r);
        // Rows are xRes apart, not cloud.cols, so the extra columns of a wider map are skipped.
        const uint16_t* depthRow = depth + static_cast<size_t>(r) * static_cast<size_t>(xRes);
        int c = 0;
#if CV_SIMD128
        c = projectColumnsInEights(depthRow, r, 0, cloud.cols, focalLength, limit, row, valid);
#endif
        valid += projectColumns(depthRow, r, c, cloud.cols, focalLength, limit, row);
    }
    return valid;
}
