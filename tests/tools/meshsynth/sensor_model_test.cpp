/*
 * Feeds hand-made ideal depth images to senseDepth and checks the simulated sensor's readings,
 * effect by effect. A scene is a flat wall, with a nearer rectangle where edges or shadows are
 * needed, so the expected result can be worked out from the camera's focal length and the sensor's
 * baseline. A reading of 0 means that the pixel has no depth. Noise and dropouts draw from the
 * engine passed in, so a test fixes its seed, and random losses are judged by shares of an area.
 */
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "meshsynth/sensor_model.h"

namespace {

const DepthCamera camera = kinectDepthCamera();

// A flat frontal scene: `z` everywhere, or `near` inside the rectangle `box`.
IdealDepth flatScene(float z, Surface surface = Surface::wall, cv::Rect box = {}, float near = 0) {
    // The rectangle changes depth alone: surface and incidence stay those of the wall until a test
    // overwrites them. An incidence of 1 is the cosine for a surface seen head-on.
    IdealDepth image = emptyIdealDepth(camera);
    image.depth.setTo(z);
    image.surface.setTo(static_cast<uint8_t>(surface));
    image.incidence.setTo(1.0f);
    if (box.area() > 0) image.depth(box).setTo(near);
    return image;
}

double validShare(const cv::Mat& depth, cv::Rect area) {
    return static_cast<double>(cv::countNonZero(depth(area))) / area.area();
}

TEST(SensorModel, IdealModeRoundsToMillimetres) {
    IdealDepth image = flatScene(1234.4f);
    image.depth.at<float>(10, 10) = 0;
    SensorSettings s;
    s.ideal = true;
    std::mt19937_64 engine(1);
    const cv::Mat out = senseDepth(image, camera, s, engine);
    EXPECT_EQ(out.type(), CV_16UC1);
    EXPECT_EQ(out.at<uint16_t>(100, 100), 1234);
    EXPECT_EQ(out.at<uint16_t>(10, 10), 0);
}

// Readings fall on the camera's disparity steps, which grow with the square of the depth,
// and scatter around the true depth without bias.
TEST(SensorModel, QuantisesDisparityAndStepsGrowWithDepth) {
    SensorSettings s;
    // Depth z has a disparity of shift / z pixels, so dividing by the step size gives its number
    // of steps.
    const double shift = camera.focal * s.baseline;
    double spacing[2];
    const float depths[2] = {1000.0f, 2000.0f};
    for (int d = 0; d < 2; ++d) {
        std::mt19937_64 engine(7);
        const cv::Mat out = senseDepth(flatScene(depths[d]), camera, s, engine);
        const cv::Rect inner(40, 40, 560, 400);
        std::set<uint16_t> values;
        double sum = 0, squares = 0;
        int n = 0;
        for (int y = inner.y; y < inner.br().y; ++y)
            for (int x = inner.x; x < inner.br().x; ++x) {
                const uint16_t v = out.at<uint16_t>(y, x);
                ASSERT_GT(v, 0);
                values.insert(v);
                sum += v, squares += double(v) * v, ++n;
                // Every reading is the depth of a whole number of disparity steps, rounded to mm.
                const double steps = shift / v / s.disparityStep;
                // Rounding moves v by up to 0.5 mm, which moves shift / v by about 0.5 * shift /
                // v². That, in steps, is the tolerance.
                ASSERT_NEAR(steps, std::round(steps), 0.5 * shift / (double(v) * v * s.disparityStep) + 1e-9);
            }
        const double mean = sum / n, sd = std::sqrt(squares / n - mean * mean);
        EXPECT_NEAR(mean, depths[d], 0.004 * depths[d]);
        EXPECT_GT(sd, 0.3);
        EXPECT_LT(sd, 0.01 * depths[d]);
        // The set is already in ascending order, so neighbours differ by one step wherever no step
        // between them was missed. The median gap ignores the few wider ones in the sparse tails.
        std::vector<uint16_t> sorted(values.begin(), values.end());
        std::vector<double> gaps;
        for (size_t i = 1; i < sorted.size(); ++i) gaps.push_back(sorted[i] - sorted[i - 1]);
        std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
        spacing[d] = gaps[gaps.size() / 2];
        // One disparity step spans z² * step / shift in depth, the slope of shift / z turned
        // round. The 1.5 mm allows for readings in whole millimetres.
        EXPECT_NEAR(spacing[d], depths[d] * depths[d] * s.disparityStep / shift, 1.5);
    }
    // Twice the depth should give four times the gap; asking for three leaves room for rounding.
    EXPECT_GT(spacing[1], 3 * spacing[0]);
}

// The projector, right of the camera, cannot light a band left of a near object on the wall
// behind it, as wide as the disparity difference; right of the object the wall is seen.
TEST(SensorModel, CastsTheProjectorShadowLeftOfNearObjects) {
    SensorSettings s;
    // With the random losses at edges turned off, the gap beside the box can be put down to the
    // shadow.
    s.edgeDropout = s.flyingPixels = 0;
    const cv::Rect box(260, 180, 120, 120);
    const IdealDepth scene = flatScene(2000.0f, Surface::wall, box, 800.0f);
    std::mt19937_64 engine(3);
    const cv::Mat out = senseDepth(scene, camera, s, engine);
    const int band = static_cast<int>(camera.focal * s.baseline * (1.0 / 800 - 1.0 / 2000));
    // The strip is 2 pixels narrower than the band at either end, as the band's width was cut to a
    // whole number and its borders may fall a pixel off.
    EXPECT_EQ(validShare(out, cv::Rect(box.x - band + 2, box.y + 5, band - 4, box.height - 10)), 0.0);
    EXPECT_GT(validShare(out, cv::Rect(box.br().x + 2, box.y + 5, band - 4, box.height - 10)), 0.99);
    EXPECT_GT(validShare(out, cv::Rect(box.x - band - 40, box.y + 5, 30, box.height - 10)), 0.99);
    EXPECT_GT(validShare(out, cv::Rect(box.x + 2, box.y + 2, box.width - 4, box.height - 4)), 0.99);
}

TEST(SensorModel, DropsPixelsAtEdgesGrazingAnglesAndOnHair) {
    SensorSettings s;
    // A dropout of 1 makes the loss at the outline certain, so single pixels can be checked there.
    // Hair loses about 0.3 of its pixels, so a share near 0.7 should remain.
    s.edgeDropout = 1.0;
    s.hairDropout = 0.3;
    const cv::Rect box(200, 150, 200, 150);
    IdealDepth scene = flatScene(1500.0f, Surface::wall, box, 1000.0f);
    scene.surface(box).setTo(static_cast<uint8_t>(Surface::hair));
    // The cosine of 87 degrees is about 0.05, a surface seen almost edge-on. It covers rows 400 to
    // 479; rows 320 to 379, checked last, are the same wall seen head-on.
    scene.incidence(cv::Rect(0, 400, 640, 80)).setTo(static_cast<float>(std::cos(87 * CV_PI / 180)));
    std::mt19937_64 engine(5);
    const cv::Mat out = senseDepth(scene, camera, s, engine);
    // Every pixel on the object's outline is lost.
    for (int x = box.x; x < box.br().x; ++x) EXPECT_EQ(out.at<uint16_t>(box.y, x), 0) << x;
    // The inset of 3 pixels keeps the lost outline out of the hair's share.
    const double hair = validShare(out, cv::Rect(box.x + 3, box.y + 3, box.width - 6, box.height - 6));
    EXPECT_GT(hair, 0.5);
    EXPECT_LT(hair, 0.9);
    EXPECT_LT(validShare(out, cv::Rect(0, 410, 640, 60)), 0.3);
    EXPECT_GT(validShare(out, cv::Rect(0, 320, 640, 60)), 0.99);
}

TEST(SensorModel, ReadsOnlyWithinTheCamerasRange) {
    SensorSettings s;
    for (float z : {300.0f, 5000.0f}) {
        std::mt19937_64 engine(2);
        EXPECT_EQ(cv::countNonZero(senseDepth(flatScene(z), camera, s, engine)), 0) << z;
    }
}

TEST(SensorModel, RepeatsForTheSameEngineAndVariesOtherwise) {
    const IdealDepth scene = flatScene(1800.0f, Surface::wall, cv::Rect(100, 100, 200, 200), 900.0f);
    SensorSettings s;
    // Engines a and b start alike but are separate, since drawing from one advances it and a
    // second run on it would see other numbers.
    std::mt19937_64 a(11), b(11), c(12);
    const cv::Mat first = senseDepth(scene, camera, s, a), again = senseDepth(scene, camera, s, b),
                  other = senseDepth(scene, camera, s, c);
    EXPECT_EQ(cv::countNonZero(first != again), 0);
    EXPECT_GT(cv::countNonZero(first != other), 1000);
}

TEST(SensorSettingsDraw, StaysWithinItsRanges) {
    for (uint64_t seed = 0; seed < 100; ++seed) {
        std::mt19937_64 engine(seed);
        const SensorSettings s = drawSensorSettings(engine);
        EXPECT_GE(s.disparityNoise, 0.04);
        EXPECT_LE(s.disparityNoise, 0.11);
        EXPECT_LE(s.edgeDropout + s.flyingPixels, 0.8);
        EXPECT_LE(s.hairDropout, 0.35);
        EXPECT_FALSE(s.ideal);
    }
}

}  // namespace
