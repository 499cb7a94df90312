#include <cmath>

#include <gtest/gtest.h>

#include "acquisition/point_cloud.h"
#include "common/recording.h"
#include "meshsynth/depth_raster.h"

namespace {

// A square of half-size `half` at depth `z` facing the camera, rotated about y by `yaw`.
TriangleMesh square(double half, double z, double yaw = 0) {
    TriangleMesh quad;
    quad.vertices = {{-half, -half, 0}, {half, -half, 0}, {half, half, 0}, {-half, half, 0}};
    quad.triangles = {{0, 1, 2}, {0, 2, 3}};
    quad.surfaces = {Surface::wall, Surface::wall};
    TriangleMesh placed;
    appendMesh(placed, quad, rotationFromAngles(0, yaw, 0), {0, 0, z});
    return placed;
}

TEST(KinectDepthCamera, IsTheCameraOfCameraJson) {
    const DepthCamera camera = kinectDepthCamera();
    EXPECT_EQ(camera.width, 640);
    EXPECT_EQ(camera.height, 480);
    EXPECT_NEAR(camera.focal, 120.0 / (2 * 0.1042), 1e-3);
    EXPECT_EQ(camera.centreX, 320);
    EXPECT_EQ(camera.centreY, 240);
}

// Pixel centres inside the square's projection read its depth; outside, nothing.
TEST(Rasterise, FillsExactlyTheProjectionOfAFrontalSquare) {
    const DepthCamera camera = kinectDepthCamera();
    IdealDepth image = emptyIdealDepth(camera);
    rasteriseMesh(square(100, 1000), camera, image);
    const double reach = 100 * camera.focal / 1000;  // pixels from the centre to the square's side
    int inside = 0;
    for (int y = 0; y < camera.height; ++y)
        for (int x = 0; x < camera.width; ++x) {
            const double dx = std::abs(x - camera.centreX), dy = std::abs(y - camera.centreY);
            const float z = image.depth.at<float>(y, x);
            if (dx < reach - 0.01 && dy < reach - 0.01) {
                ASSERT_FLOAT_EQ(z, 1000.0f) << x << "," << y;
                EXPECT_EQ(image.surface.at<uint8_t>(y, x), static_cast<uint8_t>(Surface::wall));
                EXPECT_NEAR(image.incidence.at<float>(y, x), 1000 / std::hypot(std::hypot(dx, dy) * 1000 / camera.focal, 1000.0), 1e-4);
                ++inside;
            } else if (dx > reach + 0.01 || dy > reach + 0.01) {
                ASSERT_EQ(z, 0.0f) << x << "," << y;
            }
        }
    EXPECT_GT(inside, 100 * 100);
}

// Depth along a slanted plane is interpolated in perspective: every pixel's point lies on it.
TEST(Rasterise, PutsEveryPixelOfASlantedPlaneOnThePlane) {
    const DepthCamera camera = kinectDepthCamera();
    IdealDepth image = emptyIdealDepth(camera);
    rasteriseMesh(square(400, 1500, 55), camera, image);
    const cv::Vec3d normal = rotationFromAngles(0, 55, 0) * cv::Vec3d(0, 0, 1);
    int checked = 0;
    for (int y = 0; y < camera.height; y += 7)
        for (int x = 0; x < camera.width; x += 7) {
            const float z = image.depth.at<float>(y, x);
            if (z == 0) continue;
            const cv::Vec3d point((x - camera.centreX) * z / camera.focal, (y - camera.centreY) * z / camera.focal, z);
            ASSERT_NEAR((point - cv::Vec3d(0, 0, 1500)).dot(normal), 0.0, 0.05) << x << "," << y;
            ++checked;
        }
    EXPECT_GT(checked, 500);
}

TEST(Rasterise, KeepsTheNearestSurfaceAndSkipsWhatIsTooNear) {
    const DepthCamera camera = kinectDepthCamera();
    IdealDepth image = emptyIdealDepth(camera);
    TriangleMesh scene = square(300, 2000);
    appendMesh(scene, square(50, 900), cv::Matx33d::eye(), {0, 0, 0});
    appendMesh(scene, square(20, 100), cv::Matx33d::eye(), {0, 0, 0});  // inside the near plane
    rasteriseMesh(scene, camera, image);
    EXPECT_FLOAT_EQ(image.depth.at<float>(240, 320), 900.0f);
    EXPECT_FLOAT_EQ(image.depth.at<float>(240, 380), 2000.0f);
    // The same scene in the other order gives the same image.
    IdealDepth reversed = emptyIdealDepth(camera);
    TriangleMesh other = square(50, 900);
    appendMesh(other, square(300, 2000), cv::Matx33d::eye(), {0, 0, 0});
    rasteriseMesh(other, camera, reversed);
    EXPECT_EQ(cv::countNonZero(image.depth != reversed.depth), 0);
}

// Pixel centres on the edge two triangles share belong to one of them, never to neither.
TEST(Rasterise, LeavesNoHoleOnSharedEdges) {
    const DepthCamera camera = kinectDepthCamera();
    int holes = 0;
    for (double w : {70.0, 55.5, 100.0})
        for (double h : {110.0, 80.25, 123.4})
            for (double z : {910.0, 1234.5}) {
                // A rectangle split along the diagonal through the optical axis, both ways.
                TriangleMesh rectangle;
                rectangle.vertices = {{-w, -h, z}, {w, -h, z}, {-w, h, z}, {w, h, z}};
                rectangle.triangles = {{0, 1, 3}, {0, 3, 2}};
                rectangle.surfaces = {Surface::skin, Surface::skin};
                IdealDepth image = emptyIdealDepth(camera);
                rasteriseMesh(rectangle, camera, image);
                const int rx = static_cast<int>(w * camera.focal / z) - 1, ry = static_cast<int>(h * camera.focal / z) - 1;
                holes += 4 * rx * ry - cv::countNonZero(image.depth(cv::Rect(320 - rx, 240 - ry, 2 * rx, 2 * ry)));
            }
    EXPECT_EQ(holes, 0);
}

// Triangles wholly or partly outside the image are clipped to it, not drawn out of bounds.
TEST(Rasterise, ClipsTrianglesToTheImage) {
    const DepthCamera camera = kinectDepthCamera();
    IdealDepth image = emptyIdealDepth(camera);
    TriangleMesh scene = square(50000, 1000);
    appendMesh(scene, square(100, 1000), cv::Matx33d::eye(), {-5000, 0, 0});
    rasteriseMesh(scene, camera, image);
    EXPECT_EQ(cv::countNonZero(image.depth), camera.width * camera.height);
    // Far beyond any integer pixel: drawn where it covers the image, nothing outside it.
    IdealDepth far = emptyIdealDepth(camera);
    TriangleMesh huge;
    huge.vertices = {{-1e15, -1e15, 500}, {1e15, -1e15, 500}, {0, 1e15, 500}, {1e14, 1e14, 600}, {2e14, 1e14, 600}, {1e14, 2e14, 600}};
    huge.triangles = {{0, 1, 2}, {3, 4, 5}};
    huge.surfaces = {Surface::wall, Surface::wall};
    rasteriseMesh(huge, camera, far);
    EXPECT_EQ(cv::countNonZero(far.depth == 500.0f), camera.width * camera.height);
}

}  // namespace
