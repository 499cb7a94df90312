/*
 * Reduces the valid points of a cloud to a centre and a radius, then places the viewer camera from
 * them a single time. The radius is measured from the centre, so the centroid has to be computed
 * first.
 */
#include "viewer/initial_framing.h"

#include <cmath>

#include "viewer/trackball_camera.h"

Vector3f cloudCentroid(const cv::Mat& cloud) {
    float sumX = 0.0f, sumY = 0.0f, sumZ = 0.0f;
    int count = 0;
    for (int r = 0; r < cloud.rows; ++r) {
        const cv::Vec3f* row = cloud.ptr<cv::Vec3f>(r);
        for (int c = 0; c < cloud.cols; ++c) {
            // The negated test also skips a NaN depth, which would otherwise spoil the sums.
            if (!(row[c][2] > 0.0f)) continue;
            sumX += row[c][0];
            sumY += row[c][1];
            sumZ += row[c][2];
            ++count;
        }
    }
    if (count < 1) return {0.0f, 0.0f, 0.0f};
    const float w = 1.0f / static_cast<float>(count);
    return {sumX * w, sumY * w, sumZ * w};
}

float cloudRadius(const cv::Mat& cloud, const Vector3f& centre) {
    float radius = 0.0f;
    for (int r = 0; r < cloud.rows; ++r) {
        const cv::Vec3f* row = cloud.ptr<cv::Vec3f>(r);
        for (int c = 0; c < cloud.cols; ++c) {
            if (!(row[c][2] > 0.0f)) continue;
            const double dx = row[c][0] - centre[0];
            const double dy = row[c][1] - centre[1];
            const double dz = row[c][2] - centre[2];
            const float distance = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
            if (distance > radius) radius = distance;
        }
    }
    return radius;
}

void frameCameraOnce(const cv::Mat& cloud, int validPoints) {
    if (!framingPending || validPoints <= framingMinimumPoints) return;
    if (cloud.type() != CV_32FC3) return;
    const Vector3f centre = cloudCentroid(cloud);
    frameSphere(viewerCamera, centre, cloudRadius(cloud, centre));
    // The flip turns about the centre that frameSphere has just stored, so it has to come second.
    flipView(viewerCamera);
    // Cleared only after a framing, so a cloud turned away above leaves the chance to a later one.
    framingPending = false;
}
