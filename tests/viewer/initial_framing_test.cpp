/*
 * Checks how the camera is first placed on a cloud: the centroid and radius of the valid points,
 * the number of points needed, and that it happens once. frameCameraOnce reads and writes the
 * globals framingPending and viewerCamera, so the fixture resets both around each test. The
 * expected camera is worked out from cloudCentroid and cloudRadius, which have tests of their own
 * on small clouds.
 */
#include "viewer/initial_framing.h"

#include <gtest/gtest.h>

#include "viewer/trackball_camera.h"

namespace {

// A full-size cloud whose first `valid` points (row-major) lie on a plane at depth 1000 mm.
cv::Mat cloudWithValidPoints(int valid) {
    cv::Mat cloud(480, 640, CV_32FC3, cv::Scalar(0, 0, 0));
    for (int i = 0; i < valid; ++i) {
        // Filling row by row makes i / 640 the row and i % 640 the column: point 641 goes to row
        // 1, column 1. `valid` may be at most 480 * 640 = 307200.
        const int r = i / 640, c = i % 640;
        cloud.at<cv::Vec3f>(r, c) = cv::Vec3f(static_cast<float>(c - 320), static_cast<float>(r - 240), 1000.0f);
    }
    return cloud;
}

class InitialFraming : public testing::Test {
protected:
    void SetUp() override {
        framingPending = true;
        viewerCamera = TrackballCamera{};
    }
    void TearDown() override {
        framingPending = true;
        viewerCamera = TrackballCamera{};
    }
};

TEST_F(InitialFraming, CentroidIsTheMeanOfValidPointsOnly) {
    cv::Mat cloud(2, 3, CV_32FC3, cv::Scalar(0, 0, 0));
    cloud.at<cv::Vec3f>(0, 1) = cv::Vec3f(10, 20, 1000);
    cloud.at<cv::Vec3f>(1, 2) = cv::Vec3f(-30, 40, 2000);
    cloud.at<cv::Vec3f>(1, 0) = cv::Vec3f(500, 500, 0);  // Z = 0: invalid whatever X and Y say
    // Two points count: X is (10 - 30) / 2 = -10, Y (20 + 40) / 2 = 30 and Z (1000 + 2000) / 2 =
    // 1500. Counting the third would move X to 160.
    const Vector3f centre = cloudCentroid(cloud);
    EXPECT_FLOAT_EQ(centre[0], -10.0f);
    EXPECT_FLOAT_EQ(centre[1], 30.0f);
    EXPECT_FLOAT_EQ(centre[2], 1500.0f);
}

TEST_F(InitialFraming, EmptyCloudHasZeroCentroidAndRadius) {
    const cv::Mat cloud(3, 3, CV_32FC3, cv::Scalar(0, 0, 0));
    const Vector3f centre = cloudCentroid(cloud);
    EXPECT_EQ(centre, (Vector3f{0, 0, 0}));
    // With no valid point there is nothing to average, and the result must be plain zeros rather
    // than the NaN of 0 / 0.
    EXPECT_EQ(cloudRadius(cloud, centre), 0.0f);
}

TEST_F(InitialFraming, RadiusIsTheFarthestValidPoint) {
    cv::Mat cloud(2, 2, CV_32FC3, cv::Scalar(0, 0, 0));
    cloud.at<cv::Vec3f>(0, 0) = cv::Vec3f(0, 0, 1000);
    cloud.at<cv::Vec3f>(0, 1) = cv::Vec3f(30, 40, 1000);   // 50 from the centre
    cloud.at<cv::Vec3f>(1, 1) = cv::Vec3f(0, 0, 1012);     // 12
    // The cell (1, 0) is left at zero; taken as a point it would lie 1000 from the centre and hide
    // the 50.
    EXPECT_FLOAT_EQ(cloudRadius(cloud, {0, 0, 1000}), 50.0f);
}

struct ThresholdCase {
    int valid;
    bool frames;
};

// The limit is exclusive, so 50000 is still too few. Below it framingPending stays true, which
// leaves the framing to a later, fuller frame.
TEST_F(InitialFraming, FramesOnlyAboveFiftyThousandValidPoints) {
    const ThresholdCase cases[] = {{0, false}, {50000, false}, {50001, true}, {307200, true}};
    for (const ThresholdCase& c : cases) {
        SCOPED_TRACE(c.valid);
        framingPending = true;
        viewerCamera = TrackballCamera{};
        const cv::Mat cloud = cloudWithValidPoints(c.valid);
        frameCameraOnce(cloud, c.valid);
        EXPECT_EQ(framingPending, !c.frames);
        EXPECT_EQ(viewerCamera.radius > 0.0f, c.frames);
    }
}

TEST_F(InitialFraming, FramesOnTheCloudThenFlips) {
    const cv::Mat cloud = cloudWithValidPoints(60000);
    frameCameraOnce(cloud, 60000);
    const Vector3f centre = cloudCentroid(cloud);
    EXPECT_EQ(viewerCamera.centre, centre);
    EXPECT_EQ(viewerCamera.radius, cloudRadius(cloud, centre));
    // Looking from the sensor's side: the centre sits 2·radius in front of the eye, and
    // farther depths are farther from the eye.
    const Vector3f eyeCentre = transformPoint(viewerCamera.transform, centre);
    EXPECT_NEAR(eyeCentre[2], -2.0f * viewerCamera.radius, 0.01f);
    // The eye looks along -z, so a point 100 mm deeper must get a smaller eye z.
    EXPECT_LT(transformPoint(viewerCamera.transform, {centre[0], centre[1], centre[2] + 100})[2], eyeCentre[2]);
}

TEST_F(InitialFraming, LaterFramesNeverFrameAgain) {
    frameCameraOnce(cloudWithValidPoints(60000), 60000);
    const TrackballCamera first = viewerCamera;
    cv::Mat moved = cloudWithValidPoints(100000);
    // Doubled depths and more points would give another centre and radius, so an unwanted second
    // framing shows.
    moved.forEach<cv::Vec3f>([](cv::Vec3f& p, const int*) { p[2] *= 2.0f; });
    frameCameraOnce(moved, 100000);
    EXPECT_EQ(viewerCamera.centre, first.centre);
    EXPECT_EQ(viewerCamera.radius, first.radius);
    EXPECT_FALSE(framingPending);
}

}  // namespace
