/*
 * Tests the arithmetic that turns a depth map into points, on maps built in memory and without
 * OpenNI. Single pixels check the limits and signs, and a seeded random frame then compares each
 * point with the plain formula. The comparisons are exact, so even a change in the order of the
 * float operations can fail them.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "acquisition/point_cloud.h"

namespace {

// About 575.8, from 120 / 0.2084.
const float focal = focalLengthFrom(120, 0.1042 * 2.0);

// Projects a map that is zero except for one pixel, so the number of valid points can only be 0 or
// 1.
cv::Vec3f projectOne(int row, int col, uint16_t depth, int32_t maxDistance, int* valid = nullptr) {
    std::vector<uint16_t> map(size_t(cloudRows) * cloudCols, 0);
    map[size_t(row) * cloudCols + col] = depth;
    cv::Mat cloud;
    shapePointCloud(cloud);
    const int n = projectDepthMap(map.data(), cloudCols, focal, maxDistance, cloud);
    if (valid) *valid = n;
    return cloud.at<cv::Vec3f>(row, col);
}

TEST(FocalLength, DividesInDoubleThenRoundsToFloat) {
    // Dividing in float would round the pixel size first and could end on a neighbouring value.
    EXPECT_EQ(focalLengthFrom(120, 0.2084), static_cast<float>(120.0 / 0.2084));
    EXPECT_EQ(focal, static_cast<float>(120.0 / (0.1042 * 2.0)));
}

TEST(ShapePointCloud, Is480By640OfThreeFloatsAndKeepsItsStorage) {
    cv::Mat cloud;
    shapePointCloud(cloud);
    EXPECT_EQ(cloud.rows, 480);
    EXPECT_EQ(cloud.cols, 640);
    EXPECT_EQ(cloud.type(), CV_32FC3);
    // An unchanged address after the second call shows that a cloud already in shape is not
    // allocated again.
    const uchar* data = cloud.data;
    shapePointCloud(cloud);
    EXPECT_EQ(cloud.data, data);
}

TEST(ProjectDepthMap, ValidityAndCoordinates) {
    struct Case {
        int row, col;
        uint16_t depth;
        int32_t maxDistance;
        bool valid;
    };
    // Both limits are exclusive: at 3000 a depth of 2999 is valid, while 3000 and 0 are not.
    for (Case c : {Case{100, 100, 0, 3000, false}, Case{100, 100, 3000, 3000, false}, Case{100, 100, 2999, 3000, true},
                   Case{100, 100, 500, 0, false}, Case{240, 320, 1000, 3000, true}, Case{0, 0, 1000, 3000, true},
                   Case{479, 639, 1, 2, true}}) {
        int n = 0;
        const cv::Vec3f p = projectOne(c.row, c.col, c.depth, c.maxDistance, &n);
        EXPECT_EQ(n, c.valid ? 1 : 0) << c.row << "," << c.col << " " << c.depth;
        if (!c.valid) {
            EXPECT_EQ(p, cv::Vec3f(0, 0, 0));
            continue;
        }
        const float z = c.depth;
        // Multiplies before dividing, as the other order can round differently and break the exact
        // comparison.
        EXPECT_EQ(p[0], (float(c.col - 320) * z) / focal);
        EXPECT_EQ(p[1], (float(c.row - 240) * z) / focal);
        EXPECT_EQ(p[2], z);
    }
    const cv::Vec3f centre = projectOne(240, 320, 1000, 3000);
    EXPECT_EQ(centre[0], 0.0f);
    EXPECT_EQ(centre[1], 0.0f);
    const cv::Vec3f corner = projectOne(0, 0, 1000, 3000);
    EXPECT_LT(corner[0], 0.0f);
    EXPECT_LT(corner[1], 0.0f);
}

// Every point of a frame of mixed depths (zeros, the limit and either side of it, far depths)
// equals the pointwise formula bit for bit, whatever its column; also with a mirrored focal
// length and on a cloud whose width is no multiple of the eight columns taken together.
TEST(ProjectDepthMap, EveryPointEqualsThePointwiseFormula) {
    struct Case {
        int cols;
        float focalLength;
    };
    // 637 columns are 79 groups of eight and five left over, and 5 columns never fill a group. The
    // negative focal length turns the signs of X and Y.
    for (Case k : {Case{cloudCols, focal}, Case{cloudCols, -focal}, Case{637, focal}, Case{5, focal}}) {
        const int32_t maxDistance = 3000;
        cv::Mat depth(cloudRows, k.cols, CV_16UC1);
        // Seeded with the width, so a failing frame comes back the same on every run.
        cv::RNG rng(k.cols);
        for (int r = 0; r < depth.rows; ++r)
            for (int c = 0; c < depth.cols; ++c) {
                // Five of the six picks are fixed values, so the limits turn up in many different
                // columns.
                const uint16_t picks[] = {0, 2999, 3000, 3001, 65535, static_cast<uint16_t>(rng.uniform(1, 4000))};
                depth.at<uint16_t>(r, c) = picks[rng.uniform(0, 6)];
            }
        // Filled with 7 beforehand, so a point that is never written shows up as a mismatch,
        // invalid ones included.
        cv::Mat cloud(cloudRows, k.cols, CV_32FC3, cv::Scalar::all(7.0));
        const int n = projectDepthMap(depth.ptr<uint16_t>(), k.cols, k.focalLength, maxDistance, cloud);
        int expectedValid = 0, mismatches = 0;
        for (int r = 0; r < depth.rows; ++r)
            for (int c = 0; c < depth.cols; ++c) {
                const float z = depth.at<uint16_t>(r, c);
                cv::Vec3f expected(0.0f, 0.0f, 0.0f);
                if (z > 0.0f && z < float(maxDistance)) {
                    expected = cv::Vec3f((float(c - 320) * z) / k.focalLength, (float(r - 240) * z) / k.focalLength, z);
                    ++expectedValid;
                }
                // Compares bytes because == takes -0.0 and 0.0 for equal. With the mirrored focal
                // length, column 320 gives X = -0.0.
                if (std::memcmp(&expected, &cloud.at<cv::Vec3f>(r, c), sizeof expected) != 0) ++mismatches;
            }
        EXPECT_EQ(n, expectedValid) << k.cols << " columns, focal " << k.focalLength;
        EXPECT_EQ(mismatches, 0) << k.cols << " columns, focal " << k.focalLength;
    }
}

TEST(ProjectDepthMap, RowsFollowTheMapsOwnStride) {
    const int xRes = 700;  // wider rows than the cloud
    std::vector<uint16_t> map(size_t(cloudRows) * xRes, 0);
    // Index 7 * 700 + 5 = 4905. Taken with the cloud's width of 640, the same index would land in
    // column 425 of row 7.
    map[size_t(7) * xRes + 5] = 1200;
    map[size_t(7) * xRes + 650] = 900;  // beyond the cloud's columns: never read into it
    cv::Mat cloud;
    shapePointCloud(cloud);
    EXPECT_EQ(projectDepthMap(map.data(), xRes, focal, 3000, cloud), 1);
    EXPECT_EQ(cloud.at<cv::Vec3f>(7, 5)[2], 1200.0f);
}

TEST(ProjectDepthMap, UnusableFocalLengthGivesNoPoint) {
    // Every depth is within range, so only the focal length can be the reason for getting no
    // points.
    std::vector<uint16_t> map(size_t(cloudRows) * cloudCols, 1000);
    cv::Mat cloud;
    shapePointCloud(cloud);
    for (float f : {0.0f, NAN, INFINITY}) {
        EXPECT_EQ(projectDepthMap(map.data(), cloudCols, f, 3000, cloud), 0);
        EXPECT_EQ(cv::countNonZero(cloud.reshape(1)), 0);
    }
}

}  // namespace
