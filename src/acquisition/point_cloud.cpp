#include "acquisition/point_cloud.h"

#include <cmath>

cv::Mat pointCloud;

void shapePointCloud(cv::Mat& cloud) {
    if (cloud.rows != cloudRows || cloud.cols != cloudCols || cloud.type() != CV_32FC3)
        cloud.create(cloudRows, cloudCols, CV_32FC3);
}

float focalLengthFrom(uint64_t zeroPlaneDistance, double zeroPlanePixelSize) {
    return static_cast<float>(static_cast<double>(zeroPlaneDistance) / zeroPlanePixelSize);
}

int projectDepthMap(const uint16_t* depth, int xRes, float focalLength, int32_t maxDistance, cv::Mat& cloud) {
    const bool usableFocal = std::isfinite(focalLength) && focalLength != 0.0f;
    const float limit = static_cast<float>(maxDistance);
    int valid = 0;
    for (int r = 0; r < cloud.rows; ++r) {
        cv::Vec3f* row = cloud.ptr<cv::Vec3f>(r);
        const uint16_t* depthRow = depth + static_cast<size_t>(r) * static_cast<size_t>(xRes);
        for (int c = 0; c < cloud.cols; ++c) {
            const float z = static_cast<float>(depthRow[c]);
            if (usableFocal && z < limit && z > 0.0f) {
                const float px = static_cast<float>(c - principalColumn) * z;
                const float py = static_cast<float>(r - principalRow) * z;
                row[c] = cv::Vec3f(px / focalLength, py / focalLength, z);
                ++valid;
            } else {
                row[c] = cv::Vec3f(0.0f, 0.0f, 0.0f);
            }
        }
    }
    return valid;
}
