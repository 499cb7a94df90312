#pragma once
// Which points and quads of the point cloud are drawn, and their normals. Only points with
// Z > 0 are drawn; the last row and column only appear as corners of the quads before them.

#include <cmath>

#include <opencv2/core.hpp>

// Quads whose depth steps b-d or a-b exceed this are not drawn, mm.
constexpr float meshDepthJump = 20.0f;

// (d - b) x (a - b).
inline cv::Vec3f cloudNormal(const cv::Vec3f& a, const cv::Vec3f& b, const cv::Vec3f& d) {
    return (d - b).cross(a - b);
}

// Calls emit(normal, a) for every valid point a that has a next row and column. The
// neighbours' validity is not tested.
template <typename Emit>
void forEachCloudPoint(const cv::Mat& cloud, Emit&& emit) {
    if (cloud.type() != CV_32FC3) return;
    for (int u = 0; u + 1 < cloud.rows; ++u) {
        const cv::Vec3f* row = cloud.ptr<cv::Vec3f>(u);
        const cv::Vec3f* next = cloud.ptr<cv::Vec3f>(u + 1);
        for (int c = 0; c + 1 < cloud.cols; ++c) {
            const cv::Vec3f& a = row[c];
            if (!(a[2] > 0.0f)) continue;
            emit(cloudNormal(a, next[c], row[c + 1]), a);
        }
    }
}

// Calls emit(normal, a, b, d, e) for every quad a=(u,c), b=(u+1,c), d=(u,c+1), e=(u+1,c+1) whose
// four points are valid and whose steps |d.Z - b.Z| and |a.Z - b.Z| are at most 20 mm.
template <typename Emit>
void forEachCloudQuad(const cv::Mat& cloud, Emit&& emit) {
    if (cloud.type() != CV_32FC3) return;
    for (int u = 0; u + 1 < cloud.rows; ++u) {
        const cv::Vec3f* row = cloud.ptr<cv::Vec3f>(u);
        const cv::Vec3f* next = cloud.ptr<cv::Vec3f>(u + 1);
        for (int c = 0; c + 1 < cloud.cols; ++c) {
            const cv::Vec3f &a = row[c], &b = next[c], &d = row[c + 1], &e = next[c + 1];
            if (!(a[2] > 0.0f && b[2] > 0.0f && d[2] > 0.0f && e[2] > 0.0f)) continue;
            if (std::fabs(d[2] - b[2]) > meshDepthJump || std::fabs(a[2] - b[2]) > meshDepthJump) continue;
            emit(cloudNormal(a, b, d), a, b, d, e);
        }
    }
}
