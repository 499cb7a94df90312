// The array drawing of the cloud gives exactly the pixels of the immediate-mode drawing.
#include "viewer/cloud_drawing.h"

#include <cmath>
#include <vector>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "acquisition/point_cloud.h"
#include "gl_window.h"
#include "immediate_cloud_drawing.h"
#include "viewer/camera_view.h"
#include "viewer/initial_framing.h"
#include "viewer/lighting.h"
#include "viewer/scene_colours.h"
#include "viewer/trackball_camera.h"

namespace {

// Focal length in pixels for the pinhole model below: at z = 950 mm neighbouring columns lie 950 /
// 575 = 1.65 mm apart.
constexpr float focal = 575.0f;

// A rolling surface with holes, a 60 mm step and a far region, so that points, normals,
// skipped quads and depth jumps all show.
cv::Mat rollingSurface() {
    cv::Mat cloud;
    // The cloud must have its size and type before the loop, which writes through `at` and does
    // not allocate.
    shapePointCloud(cloud);
    for (int r = 0; r < cloudRows; ++r)
        for (int c = 0; c < cloudCols; ++c) {
            float z = 950.0f + 80.0f * std::sin(c / 37.0f) * std::cos(r / 23.0f);
            if (c > 400 && r > 300) z += 60.0f;
            // The first term removes one column in 29 of each row, shifting from row to row, which
            // leaves isolated holes; the second cuts a solid block of 39 x 39 points.
            const bool hole = (r * 7 + c * 3) % 29 == 0 || (c > 100 && c < 140 && r > 50 && r < 90);
            cloud.at<cv::Vec3f>(r, c) =
                hole ? cv::Vec3f(0, 0, 0)
                     : cv::Vec3f((c - principalColumn) * z / focal, (r - principalRow) * z / focal, z);
        }
    return cloud;
}

// Colour holds three bytes per pixel and depth one float, both with the bottom row first, as
// `glReadPixels` delivers them.
struct Frame {
    std::vector<unsigned char> colour;
    std::vector<float> depth;
};

using Drawing = void (*)(const cv::Mat&);

struct DrawingCase {
    // Also used as the test name suffix, so it must be unique and hold only characters that
    // GoogleTest accepts there.
    const char* name;
    Drawing arrays;
    Drawing immediate;
};

void PrintTo(const DrawingCase& c, std::ostream* os) { *os << c.name; }

class CloudDrawing : public testing::TestWithParam<DrawingCase> {
protected:
    void SetUp() override {
        // The window comes first because `render` needs a current GL context. Skipping here also
        // keeps the test body from running.
        if (!openTestWindow()) GTEST_SKIP() << "no X display";
        cloud_ = rollingSurface();
        camera_ = TrackballCamera{};
        // The radius is measured from this same centre, so the sphere encloses the cloud it
        // frames. The camera is set only here: a test that swaps `cloud_` later keeps the view.
        const Vector3f centre = cloudCentroid(cloud_);
        frameSphere(camera_, centre, cloudRadius(cloud_, centre));
        flipView(camera_);
        camera_.viewport = {0, 0, testWindowSize, testWindowSize};
    }

    // The lit cloud on white, as the display pass draws it, read back whole.
    Frame render(Drawing draw) const {
        glEnable(GL_NORMALIZE);
        // Without the depth test GL writes no depth either, and the depth comparison would see
        // only the cleared buffer.
        glEnable(GL_DEPTH_TEST);
        glViewport(0, 0, testWindowSize, testWindowSize);
        applyView(camera_, camera_.centre, camera_.radius);
        setupLighting();
        glClearColor(backgroundColour[0], backgroundColour[1], backgroundColour[2], 1.0f);
        // All renders of a test share one window, so both buffers are cleared or the earlier
        // drawing would show through.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glColor3f(cloudColour[0], cloudColour[1], cloudColour[2]);
        draw(cloud_);
        glFinish();
        // Nothing swaps the buffers after drawing, so the picture is still in the back buffer.
        glReadBuffer(GL_BACK);
        // The default alignment of 4 pads rows of 3-byte pixels: a width of 101 would take 304
        // bytes instead of 303 and overrun the tightly sized vector.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        Frame frame;
        frame.colour.resize(size_t{testWindowSize} * testWindowSize * 3);
        frame.depth.resize(size_t{testWindowSize} * testWindowSize);
        glReadPixels(0, 0, testWindowSize, testWindowSize, GL_RGB, GL_UNSIGNED_BYTE, frame.colour.data());
        glReadPixels(0, 0, testWindowSize, testWindowSize, GL_DEPTH_COMPONENT, GL_FLOAT, frame.depth.data());
        return frame;
    }

    cv::Mat cloud_;
    TrackballCamera camera_;
};

// Counts bytes, not pixels. `b` must be at least as long as `a`, which holds for frames from
// `render`, since they all have the window's size.
size_t differing(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

// A pixel counts as drawn unless it is pure white, so this relies on the white background, and a
// surface point lit to full white is not counted.
size_t drawnPixels(const Frame& f) {
    size_t n = 0;
    for (size_t i = 0; i < f.colour.size(); i += 3)
        n += !(f.colour[i] == 255 && f.colour[i + 1] == 255 && f.colour[i + 2] == 255);
    return n;
}

TEST_P(CloudDrawing, GivesThePixelsOfTheImmediateDrawing) {
    const Frame immediate = render(GetParam().immediate);
    const Frame arrays = render(GetParam().arrays);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Colour size / 3 is the pixel count, so over a quarter of the window must be covered. Two
    // blank frames would otherwise pass as equal.
    EXPECT_GT(drawnPixels(immediate), immediate.colour.size() / 3 / 4) << "the surface should fill the view";
    EXPECT_EQ(differing(immediate.colour, arrays.colour), 0u);
    EXPECT_TRUE(immediate.depth == arrays.depth) << "the depth buffers differ";
}

TEST_P(CloudDrawing, DrawsNothingForAnEmptyOrForeignCloud) {
    // A drawing that does nothing gives the bare background to compare with.
    const Frame blank = render([](const cv::Mat&) {});
    // Right size and type but every point is a hole, so there is nothing to draw.
    cv::Mat empty = cv::Mat::zeros(cloudRows, cloudCols, CV_32FC3);
    cloud_ = empty;
    EXPECT_EQ(differing(render(GetParam().arrays).colour, blank.colour), 0u);
    // Right size but 3 bytes per point instead of 12: reading it as floats would run past its
    // data, so the drawing has to check the type first.
    cloud_ = cv::Mat(cloudRows, cloudCols, CV_8UC3, cv::Scalar::all(7));
    EXPECT_EQ(differing(render(GetParam().arrays).colour, blank.colour), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Each test runs once per mode, and each mode pairs an array drawing with its own immediate
// counterpart.
INSTANTIATE_TEST_SUITE_P(Modes, CloudDrawing,
                         testing::Values(DrawingCase{"Points", drawCloudAsPoints, drawCloudAsPointsImmediately},
                                         DrawingCase{"Mesh", drawCloudAsMesh, drawCloudAsMeshImmediately}),
                         [](const testing::TestParamInfo<DrawingCase>& info) { return std::string(info.param.name); });

}  // namespace
