/*
 * Draws whole scenes into a real window and checks single pixels of the result. The fixture fills
 * the global cloud with a wall, frames the camera on it and resets the switches, votes and
 * clusters that the drawing reads. render() then runs the stages in order: scene before
 * publication, one sphere and cylinder per head, scene after publication. The pixel helpers use
 * the matrices that render() leaves behind, so they give meaningful answers only after it.
 */
#include "viewer/scene_rendering.h"

#include <cmath>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "acquisition/point_cloud.h"
#include "core/tracker_params.h"
#include "estimation/frame_results.h"
#include "gl_window.h"
#include "support/saved_global.h"
#include "viewer/initial_framing.h"
#include "viewer/input_handling.h"
#include "viewer/trackball_camera.h"

namespace {

constexpr float focal = 575.0f;

// A wall facing the sensor; `depthOf(c)` gives the depth of column c.
template <typename DepthOf>
void fillWall(DepthOf depthOf) {
    shapePointCloud(pointCloud);
    for (int r = 0; r < cloudRows; ++r)
        for (int c = 0; c < cloudCols; ++c) {
            // Pinhole back-projection: at depth 1000, a column 57.5 to the right of
            // principalColumn would lie at x = 57.5 * 1000 / 575 = 100.
            const float z = depthOf(c);
            pointCloud.at<cv::Vec3f>(r, c) = cv::Vec3f((c - principalColumn) * z / focal,
                                                       (r - principalRow) * z / focal, z);
        }
}

// A head to draw: the sphere sits at `centre` and the cylinder runs from there towards
// `directionPoint`.
struct Head {
    Vector3f centre, directionPoint;
};

class SceneRendering : public testing::Test {
protected:
    SavedGlobal<cv::Mat> savedCloud_{pointCloud};

    void SetUp() override {
        // A skip leaves SetUp at once and the test body does not run, but TearDown still does, so
        // TearDown must not need a window.
        if (!openTestWindow()) GTEST_SKIP() << "no X display";
        onReshape(testWindowSize, testWindowSize);
        trackerParams = TrackerParams{};
        trackerParams.visualize = true;
        showVotes = false;
        showTriangles = false;
        frameVotes.clear();
        frameClusters.clear();
        fillWall([](int) { return 1000.0f; });
        viewerCamera = TrackballCamera{};
        // Centroid and radius are read from the cloud, so the wall must be filled before the
        // camera is framed.
        const Vector3f centre = cloudCentroid(pointCloud);
        frameSphere(viewerCamera, centre, cloudRadius(pointCloud, centre));
        flipView(viewerCamera);
    }
    void TearDown() override {
        trackerParams = TrackerParams{};
        showVotes = false;
        showTriangles = false;
        frameVotes.clear();
        frameClusters.clear();
        viewerCamera = TrackballCamera{};
        onReshape(0, 0);
    }

    // One display pass into the back buffer, left as the read buffer with the camera's matrices.
    static void render(const std::vector<Head>& heads = {}) {
        ScenePass pass;
        drawSceneBeforePublication(pass);
        for (const Head& head : heads) {
            drawHeadSphere(pass, head.centre);
            drawHeadDirection(pass, head.centre, head.directionPoint);
        }
        drawSceneAfterPublication(pass);
        glFinish();
        // The buffers are never swapped here, so the picture is still in the back buffer.
        glReadBuffer(GL_BACK);
        // Both quadrics must be given up by the end of the pass, with or without heads drawn.
        EXPECT_EQ(pass.sphereQuadric, nullptr);
        EXPECT_EQ(pass.cylinderQuadric, nullptr);
    }
    static Rgb colourAt(const Vector3f& world) {
        const std::array<double, 3> w = projectToWindow(world);
        return readPixel(static_cast<int>(std::lround(w[0])), static_cast<int>(std::lround(w[1])));
    }
    // Depth buffer value at the point's pixel, on the same scale as the third component of
    // projectToWindow: smaller is nearer with the default depth range.
    static float depthAt(const Vector3f& world) {
        const std::array<double, 3> w = projectToWindow(world);
        float depth = 0;
        glReadPixels(static_cast<int>(std::lround(w[0])), static_cast<int>(std::lround(w[1])), 1, 1,
                     GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        return depth;
    }
    static void voteAt(std::vector<Vote>& votes, float x, float y, float z) {
        Vote vote;
        vote.pose = {x, y, z, 0, 0, 0};
        votes.push_back(vote);
    }
};

TEST_F(SceneRendering, LightBlueCloudOnWhite) {
    render();
    EXPECT_PRED1(isLightBlue, colourAt({-250, 150, 1000}));
    EXPECT_PRED1(isLightBlue, colourAt({300, -200, 1000}));
    EXPECT_PRED1(isWhite, readPixel(1, 1));  // beyond the wall's corner
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SceneRendering, HeadSphereAndDirectionCylinderAreGreen) {
    const Vector3f head{0, 0, 800}, left{-150, 0, 800};
    render({{head, left}});
    EXPECT_PRED1(isGreen, colourAt(head));
    // This point lies 100 mm along the 150 mm between the head and its direction point.
    EXPECT_PRED1(isGreen, colourAt({-100, 0, 800}));
    EXPECT_PRED1(isNotGreen, colourAt({40, 0, 1000}));  // nothing on the other side
}

TEST_F(SceneRendering, CylinderOfAHeadFacingTheCameraPointsAtTheCamera) {
    const Vector3f head{0, 0, 800}, towardsCamera{0, 0, 650};
    render({{head, towardsCamera}});
    EXPECT_PRED1(isGreen, colourAt(head));
    // The nearest surface is the cap 150 mm in front of the head, not the sphere behind it.
    EXPECT_LT(depthAt(head), projectToWindow({0, 0, 700})[2]);
}

TEST_F(SceneRendering, VotesAndClustersOnlyWhenSwitchedOn) {
    frameSphere(viewerCamera, {0, 0, 900}, 100);  // close up, so a 2 mm vote covers pixels
    flipView(viewerCamera);
    voteAt(frameVotes, 30, 30, 900);
    frameClusters.resize(2);
    voteAt(frameClusters[0], -30, 30, 900);
    voteAt(frameClusters[1], 30, -30, 900);

    // First with the votes switched off: the data is there, but no marker colour may show.
    render();
    EXPECT_PRED1(isNoMarker, colourAt({30, 30, 900}));
    EXPECT_PRED1(isNoMarker, colourAt({-30, 30, 900}));
    EXPECT_PRED1(isNoMarker, colourAt({30, -30, 900}));

    showVotes = true;
    render();
    EXPECT_PRED1(isBlue, colourAt({30, 30, 900}));
    // Clusters take their colours by index, so cluster 0 is red and cluster 1 green, while plain
    // votes are blue.
    EXPECT_PRED1(isRed, colourAt({-30, 30, 900}));
    EXPECT_PRED1(isGreen, colourAt({30, -30, 900}));
}

// With visualize off the wall's place stays background white, yet the head must still be drawn.
TEST_F(SceneRendering, HiddenWindowSkipsTheCloudButKeepsTheHeads) {
    trackerParams.visualize = false;
    const Vector3f head{0, 0, 800}, left{-150, 0, 800};
    render({{head, left}});
    EXPECT_PRED1(isWhite, colourAt({200, 150, 1000}));
    EXPECT_PRED1(isGreen, colourAt(head));
}

TEST_F(SceneRendering, MeshDrawsTheWallAndDropsDepthJumps) {
    showTriangles = true;
    render();
    EXPECT_PRED1(isLightBlue, colourAt({-250, 150, 1000}));

    // Neighbouring columns differ by 100 mm, so the d-b step is far over the limit of 20 while
    // a-b, within one column, is 0.
    fillWall([](int c) { return c % 2 ? 1100.0f : 1000.0f; });  // every quad spans a 100 mm step
    render();
    EXPECT_PRED1(isWhite, colourAt({-250, 150, 1000}));
    showTriangles = false;  // points are drawn whatever their neighbours
    render();
    // Only "not white" is asked for, because the zigzag tilts the normals and so changes the lit
    // colour.
    EXPECT_FALSE(isWhite(colourAt({-250, 150, 1000})));
}

// A default camera has no framed sphere and a window of size 0 has no aspect ratio; neither may
// put an infinity or NaN into the projection matrix or raise a GL error.
TEST_F(SceneRendering, UnframedCameraAndEmptyWindowGiveAUsableProjection) {
    viewerCamera = TrackballCamera{};
    for (int size : {testWindowSize, 0}) {
        SCOPED_TRACE(size);
        onReshape(size, size);
        render();
        GLfloat projection[16];
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        for (float v : projection) EXPECT_TRUE(std::isfinite(v));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

}  // namespace
