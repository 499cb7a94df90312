#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "estimation/feature_channels.h"
#include "estimation/window_integral.h"

namespace {

// Random clouds: a blob of valid points (integer, fractional unless `whole`, and tiny depths,
// holes) inside an otherwise empty image, of a random size and place, sometimes touching the borders.
cv::Mat randomCloud(std::mt19937& rng, bool whole) {
    const int rows = 20 + int(rng() % 160), cols = 20 + int(rng() % 200);
    cv::Mat cloud(rows, cols, CV_32FC3, cv::Scalar(0, 0, 0));
    const int r0 = int(rng() % rows), c0 = int(rng() % cols);
    const int r1 = std::min(rows - 1, r0 + int(rng() % rows)), c1 = std::min(cols - 1, c0 + int(rng() % cols));
    std::uniform_real_distribution<float> depth(0.0f, 4000.0f);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            const unsigned kind = rng() % 5;
            const float z = kind == 0 ? 0.0f
                            : kind == 1 ? float(rng() % 12)
                            : kind == 2 && !whole ? depth(rng)
                                                  : std::round(depth(rng));
            cloud.at<cv::Vec3f>(r, c) = cv::Vec3f(float(c), float(r), z);
        }
    return cloud;
}

// Every entry of `joint` has the bits of the literal integrals' entry.
void expectLiteralEntries(const JointIntegral& joint, const FeatureChannels& literal, const std::string& what) {
    const PatchRect& w = literal.searchWindow;
    for (int r = w.y; r <= w.y + w.height; ++r)
        for (int c = w.x; c <= w.x + w.width; ++c) {
            const SumCount e = joint.entry(r, c);
            const double sum = literal.depthIntegral.at<double>(r, c), count = literal.maskIntegral.at<double>(r, c);
            ASSERT_EQ(std::memcmp(&e.sum, &sum, sizeof sum), 0) << what << " at " << r << "," << c;
            ASSERT_EQ(std::memcmp(&e.count, &count, sizeof count), 0) << what << " at " << r << "," << c;
        }
}

class WindowIntegral : public testing::TestWithParam<uint32_t> {};

TEST_P(WindowIntegral, EqualsTheWholeImageIntegralsOverTheWindow) {
    std::mt19937 rng(GetParam());
    // Kept from frame to frame, as the estimator's workspace keeps them.
    WorkerArena workers;
    PatchRect window;
    JointIntegral joint;
    for (int frame = 0; frame < 20; ++frame) {
        // Serial and parallel alike, with fractional depths and with whole ones only.
        const int threads = frame % 2 ? 1 : (frame / 2) % 3 * 3;  // 1, or 0 (all cores), 3 and 6
        const bool whole = frame % 4 >= 2;
        const cv::Mat cloud = randomCloud(rng, whole);
        const int pw = 1 + int(rng() % 15), ph = 1 + int(rng() % 15);
        FeatureChannels literal;
        buildFeatureChannels(cloud, pw, ph, literal);
        workers.resize(threads);
        buildWindowIntegral(cloud, pw, ph, workers, window, joint);
        const PatchRect& w = literal.searchWindow;
        ASSERT_EQ(std::vector<int>({window.x, window.y, window.width, window.height}),
                  std::vector<int>({w.x, w.y, w.width, w.height}));
        // Whole depths below 4000 over a small window: 32-bit entries, here and in the copy.
        EXPECT_EQ(joint.whole, whole) << "frame " << frame;
        EXPECT_EQ(literal.joint.whole, joint.whole) << "frame " << frame;
        expectLiteralEntries(joint, literal, "frame " + std::to_string(frame));
        expectLiteralEntries(literal.joint, literal, "copy, frame " + std::to_string(frame));
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, WindowIntegral, testing::Range(1u, 11u));

// Whole depths too large for their sums to stay exact in a double: the parallel run must still
// add them in the serial order.
TEST(WindowIntegral, HugeWholeDepthsGiveTheSerialEntries) {
    std::mt19937 rng(5);
    cv::Mat cloud(200, 120, CV_32FC3, cv::Scalar(0, 0, 0));
    for (int r = 0; r < cloud.rows; ++r)
        for (int c = 0; c < cloud.cols; ++c)
            cloud.at<cv::Vec3f>(r, c)[2] = rng() % 2 ? std::ldexp(float((1u << 23) + rng() % (1u << 23)), 30 + int(rng() % 10))
                                                     : float(rng() % 4000);
    PatchRect serialWindow, parallelWindow;
    JointIntegral serial, parallel;
    WorkerArena one(1);
    buildWindowIntegral(cloud, 5, 5, one, serialWindow, serial);
    EXPECT_FALSE(serial.whole);
    for (int threads : {0, 3, 7}) {
        WorkerArena workers(threads);
        buildWindowIntegral(cloud, 5, 5, workers, parallelWindow, parallel);
        ASSERT_EQ(parallel.cells.size(), serial.cells.size());
        EXPECT_EQ(std::memcmp(parallel.cells.data(), serial.cells.data(), serial.cells.size() * sizeof(SumCount)), 0)
            << threads << " threads";
    }
}

// 32-bit entries only for whole depths below 2^32 / (the image's area).
TEST(WindowIntegral, TakesWholeEntriesWhileTheyFitIn32Bits) {
    struct Case {
        float depth;
        bool whole;
    };
    // 640 x 480 depths of 13981 mm would give entries up to 4294963200, next to 2^32: the first depth left out.
    for (const Case& c : {Case{13980.0f, true}, Case{13981.0f, false}, Case{900.5f, false}}) {
        const cv::Mat cloud(480, 640, CV_32FC3, cv::Scalar(0, 0, c.depth));
        FeatureChannels literal;
        buildFeatureChannels(cloud, 4, 4, literal);
        for (int threads : {1, 0}) {
            PatchRect window;
            JointIntegral joint;
            WorkerArena workers(threads);
            buildWindowIntegral(cloud, 4, 4, workers, window, joint);
            EXPECT_EQ(joint.whole, c.whole) << c.depth;
            expectLiteralEntries(joint, literal, std::to_string(c.depth) + ", " + std::to_string(threads) + " threads");
        }
    }
}

// Points that are not valid but hold negative or NaN depths count in the whole-image integrals
// wherever they lie, above and left of the window too.
TEST(WindowIntegral, InvalidPointsWithOtherDepthsGiveTheWholeImageEntries) {
    std::mt19937 rng(17);
    const float odd[] = {-5.0f, -0.25f, std::nanf(""), -std::numeric_limits<float>::infinity()};
    WorkerArena workers;
    PatchRect window;
    JointIntegral joint;
    for (int frame = 0; frame < 24; ++frame) {
        cv::Mat cloud = randomCloud(rng, frame % 2 == 0);
        for (int k = 0; k < 1 + frame % 5; ++k)
            cloud.at<cv::Vec3f>(int(rng() % cloud.rows), int(rng() % cloud.cols))[2] = odd[(frame + k) % 4];
        const int threads = frame % 3 == 0 ? 1 : frame % 3 == 1 ? 0 : 4;
        FeatureChannels literal;
        buildFeatureChannels(cloud, 5, 7, literal);
        workers.resize(threads);
        buildWindowIntegral(cloud, 5, 7, workers, window, joint);
        const PatchRect& w = literal.searchWindow;
        ASSERT_EQ(std::vector<int>({window.x, window.y, window.width, window.height}),
                  std::vector<int>({w.x, w.y, w.width, w.height}));
        EXPECT_FALSE(joint.whole);
        expectLiteralEntries(joint, literal, "frame " + std::to_string(frame));
    }
    cv::Mat negativeZero(10, 10, CV_32FC3, cv::Scalar(0, 0, -0.0));
    buildWindowIntegral(negativeZero, 3, 3, workers, window, joint);
    EXPECT_EQ(window.width, 0);
    EXPECT_EQ(joint.originX, window.x);  // -0 is a depth of 0: the entries start at the window
}

}  // namespace
