/*
 * Checks which points and quads the cloud traversal hands to its callbacks, and with which
 * normals, without opening a window. Small clouds are built from tables of depths, walked with
 * forEachCloudPoint or forEachCloudQuad, and the calls are collected or counted. A cell a is taken
 * together with b below it, d to its right and, for quads, e diagonally across, so borders,
 * invalid cells and depth steps decide what comes out.
 */
#include "viewer/cloud_geometry.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

// A cloud facing the sensor: point (r, c) at (10c, 10r, depth[r][c]).
cv::Mat cloudFromDepths(const std::vector<std::vector<float>>& depths) {
    // The first row sets the width, so the table needs at least one row and no row may be shorter
    // than the first.
    cv::Mat cloud(static_cast<int>(depths.size()), static_cast<int>(depths[0].size()), CV_32FC3);
    for (int r = 0; r < cloud.rows; ++r)
        for (int c = 0; c < cloud.cols; ++c) {
            const float z = depths[r][c];
            cloud.at<cv::Vec3f>(r, c) = z > 0 ? cv::Vec3f(10.0f * c, 10.0f * r, z) : cv::Vec3f(0, 0, 0);
        }
    return cloud;
}

std::vector<cv::Vec3f> drawnPoints(const cv::Mat& cloud, std::vector<cv::Vec3f>* normals = nullptr) {
    std::vector<cv::Vec3f> points;
    forEachCloudPoint(cloud, [&](const cv::Vec3f& normal, const cv::Vec3f& a) {
        points.push_back(a);
        if (normals) normals->push_back(normal);
    });
    return points;
}

int drawnQuads(const cv::Mat& cloud) {
    int quads = 0;
    forEachCloudQuad(cloud, [&](const cv::Vec3f&, const cv::Vec3f&, const cv::Vec3f&, const cv::Vec3f&,
                                const cv::Vec3f&) { ++quads; });
    return quads;
}

// Only cells with both a right and a lower neighbour count: in a 3 x 3 cloud that leaves 2 x 2 =
// 4, with X and Y of 0 or 10, while the last row and column lie at 20.
TEST(CloudPoints, LastRowAndColumnAreNeverDrawn) {
    const cv::Mat cloud = cloudFromDepths({{1000, 1000, 1000}, {1000, 1000, 1000}, {1000, 1000, 1000}});
    const std::vector<cv::Vec3f> points = drawnPoints(cloud);
    ASSERT_EQ(points.size(), 4u);
    for (const cv::Vec3f& p : points) {
        EXPECT_LT(p[0], 20.0f);
        EXPECT_LT(p[1], 20.0f);
    }
}

TEST(CloudPoints, InvalidPointsAreSkippedButInvalidNeighboursAreNot) {
    // (0,0) valid with both neighbours invalid; (0,1) invalid; (1,1) valid.
    const cv::Mat cloud = cloudFromDepths({{1000, 0, 1000}, {0, 1000, 1000}, {1000, 1000, 1000}});
    std::vector<cv::Vec3f> normals;
    const std::vector<cv::Vec3f> points = drawnPoints(cloud, &normals);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], cv::Vec3f(0, 0, 1000));
    EXPECT_EQ(points[1], cv::Vec3f(10, 10, 1000));
    // Normal from the stored (0,0,0) neighbours: (d - b) x (a - b) with b = d = 0.
    EXPECT_EQ(normals[0], cv::Vec3f(0, 0, 0));
}

// With a = (0,0), b = (0,10) and d = (10,0) at one depth, (d - b) x (a - b) is (10,-10,0) x
// (0,-10,0) = (0,0,-100), towards the sensor at the origin.
TEST(CloudPoints, NormalOfASurfaceFacingTheSensorPointsToIt) {
    std::vector<cv::Vec3f> normals;
    drawnPoints(cloudFromDepths({{1000, 1000}, {1000, 1000}}), &normals);
    ASSERT_EQ(normals.size(), 1u);
    EXPECT_EQ(normals[0][0], 0.0f);
    EXPECT_EQ(normals[0][1], 0.0f);
    EXPECT_LT(normals[0][2], 0.0f);
}

struct QuadCase {
    const char* name;
    float a, d, b, e;  // depths of (0,0), (0,1), (1,0), (1,1)
    bool drawn;
};

// Of the depth steps only a-b and d-b are limited, to 20: with b at 1020 an e at 1500 still
// passes, but d at 979 against b at 1000 makes 21 and drops the quad.
TEST(CloudMesh, DepthJumpRule) {
    const QuadCase cases[] = {
        {"flat", 1000, 1000, 1000, 1000, true},
        {"step to e is not tested", 1000, 1000, 1020, 1500, true},
        {"a-b step of exactly 20 passes", 1000, 1000, 1020, 1020, true},
        {"a-b step of 21", 1000, 1000, 1021, 1000, false},
        {"d-b step of 21", 1000, 979, 1000, 1000, false},
        {"d-b step of -20", 1000, 1020, 1000, 1000, true},
        {"invalid a", 0, 1000, 1000, 1000, false},
        {"invalid e", 1000, 1000, 1000, 0, false},
    };
    for (const QuadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A 2 x 2 cloud has a single candidate quad, so the count is a plain yes or no.
        EXPECT_EQ(drawnQuads(cloudFromDepths({{c.a, c.d}, {c.b, c.e}})), c.drawn ? 1 : 0);
    }
}

TEST(CloudMesh, QuadsUseTheirFourCornersAndAFrontFacingNormal) {
    const cv::Mat cloud = cloudFromDepths({{1000, 1000, 1000}, {1000, 1000, 1000}});
    std::vector<cv::Vec3f> corners;
    forEachCloudQuad(cloud, [&](const cv::Vec3f& normal, const cv::Vec3f& a, const cv::Vec3f& b,
                                const cv::Vec3f& d, const cv::Vec3f& e) {
        EXPECT_LT(normal[2], 0.0f);
        corners.insert(corners.end(), {a, b, d, e});
    });
    ASSERT_EQ(corners.size(), 8u);  // two quads: the last column only as corners
    EXPECT_EQ(corners[0], cv::Vec3f(0, 0, 1000));
    EXPECT_EQ(corners[1], cv::Vec3f(0, 10, 1000));
    EXPECT_EQ(corners[2], cv::Vec3f(10, 0, 1000));
    EXPECT_EQ(corners[7], cv::Vec3f(20, 10, 1000));
}

// The 1 x 1 cloud has no neighbours to form a normal or a quad; the 4 x 4 one is large enough, so
// only its element type can rule it out.
TEST(CloudGeometry, EmptyOrForeignMatricesDrawNothing) {
    const cv::Mat empty;
    const cv::Mat single(1, 1, CV_32FC3, cv::Scalar(1, 1, 1000));
    const cv::Mat wrongType(4, 4, CV_16UC1, cv::Scalar(1000));
    for (const cv::Mat* cloud : {&empty, &single, &wrongType}) {
        EXPECT_TRUE(drawnPoints(*cloud).empty());
        EXPECT_EQ(drawnQuads(*cloud), 0);
    }
}

}  // namespace
