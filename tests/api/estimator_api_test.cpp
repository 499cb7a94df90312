/*
 * Checks the public kestrune::Estimator against the core estimator it stands for, and checks how
 * it refuses bad input. The fixture writes a small random forest to a temporary directory and
 * loads it, so a test needs only a rendered depth image and settings. sceneDepth renders the
 * image, frameOf wraps it without copying, and estimate either fills a FrameEstimate or returns
 * false with a one-line error. A forest must be loaded before estimate can succeed, and a refused
 * call must leave the earlier result or forest as it was.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "acquisition/point_cloud.h"
#include "common/procedural_scene.h"
#include "common/random_forest.h"
#include "core/estimation_defaults.h"
#include "core/tracker_params.h"
#include "estimation/pose_estimator.h"
#include "forest/tree_files.h"
#include "kestrune/kestrune.h"

namespace {

using ::testing::HasSubstr;

constexpr int treeCount = 4;

// Compares representations, not values: 0.0 and -0.0 differ here, while a NaN equals a NaN with
// the same bits. This is stricter than == for ordinary results.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Each person is shifted from the one before: the first stands at {-200, -30, 1100}, the second at
// {150, -30, 1400}. With 0 people the scene holds nobody.
cv::Mat sceneDepth(int people) {
    SceneSetup scene;
    for (int i = 0; i < people; ++i) scene.people.push_back({-200.0f + 350.0f * i, -30.0f, 1100.0f + 300.0f * i});
    return renderDepthFrame(scene);
}

// The frame points into the pixels of depth, so the image must outlive it. No row step is passed
// on, so the rows must lie one after another without gaps.
kestrune::DepthFrame frameOf(const cv::Mat& depth) {
    return {depth.ptr<uint16_t>(), depth.cols, depth.rows, kestrune::focalLengthFromCamera(120, 0.1042)};
}

// Tests that need heads from the small four-tree forest use this lowered threshold; the other
// settings keep their defaults.
kestrune::Settings lowThreshold() {
    kestrune::Settings s;
    s.headThreshold = 30;
    return s;
}

// A small random forest on disk, loaded through the interface.
class Interface : public testing::Test {
protected:
    void SetUp() override {
        const RandomTreeShape shape = smallTreeShape(8, 40.0f);
        std::string error;
        // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs with a
        // half-prepared forest.
        ASSERT_TRUE(writeRandomForest(prefix(), treeCount, 11, shape, error)) << error;
        ASSERT_TRUE(estimator_.loadForest(prefix(), treeCount, error)) << error;
    }
    // Tree files are named by this prefix, a three-digit number and .data, so the first one is
    // tree000.data.
    std::string prefix() const { return dir_.file("tree"); }

    TempDir dir_;
    kestrune::Estimator estimator_;
};

// The interface and the core each have settings records. A default changed in one but not in the
// other fails here.
TEST(InterfaceDefaults, AreTheTrackersOwn) {
    const kestrune::Settings s;
    const TrackerParams p;
    EXPECT_EQ(s.stride, p.stride);
    EXPECT_EQ(s.maxVariance, p.maxVariance);
    EXPECT_EQ(s.clusterRadiusRatio, p.clusterRadiusRatio);
    EXPECT_EQ(s.refineRadiusRatio, p.refineRadiusRatio);
    EXPECT_EQ(s.headThreshold, p.headThreshold);
    EXPECT_EQ(s.threads, EstimatorSettings{}.threads);
    EXPECT_EQ(s.maxDistance, hostMaxDistance);  // the record's 0 would make no depth valid
    // focalLengthFromCamera takes the camera's own pixel size and has to double it, while
    // focalLengthFrom is given the doubled value.
    EXPECT_TRUE(sameBits(kestrune::focalLengthFromCamera(120, 0.1042), focalLengthFrom(120, 0.1042 * 2.0)));
}

TEST_F(Interface, MatchesTheCoreEstimatorOnTheSameFrame) {
    PoseEstimator core;
    // Takes the progress text of the core's loading, to keep it out of the test output.
    std::ostringstream progress;
    ASSERT_TRUE(core.loadForest(prefix().c_str(), treeCount, progress));

    size_t heads = 0;
    for (int people : {0, 1, 2}) {
        const cv::Mat depth = sceneDepth(people);
        for (int stride : {3, 6}) {
            kestrune::Settings s = lowThreshold();
            s.stride = stride;
            kestrune::FrameEstimate result;
            std::string error;
            ASSERT_TRUE(estimator_.estimate(frameOf(depth), s, result, error)) << error;

            cv::Mat cloud;
            // From here to estimateInto the steps of the interface are done by hand: shape the
            // cloud, project the depth into it, run the core.
            shapePointCloud(cloud);
            projectDepthMap(depth.ptr<uint16_t>(), depth.cols, focalLengthFrom(120, 0.1042 * 2.0), s.maxDistance, cloud);
            EstimatorSettings run;
            // Only the two values that differ from the defaults are copied. The rest match because
            // both sides have equal defaults, which InterfaceDefaults checks.
            run.stride = stride;
            run.headThreshold = s.headThreshold;
            std::vector<Vote> votes;
            std::vector<HeadPose> means;
            std::vector<VoteCluster> clusters;
            core.estimateInto(cloud, run, 1.0f, votes, means, clusters);

            const std::string what = std::to_string(people) + " people, stride " + std::to_string(stride);
            EXPECT_EQ(result.votes, votes.size()) << what;
            // An ASSERT, because the loop below indexes both lists with the same k.
            ASSERT_EQ(result.heads.size(), means.size()) << what;
            for (size_t k = 0; k < means.size(); ++k) {
                const kestrune::Head& h = result.heads[k];
                for (int i = 0; i < 3; ++i) {
                    // A pose holds six floats: 0 to 2 are the centre, 3 to 5 the angles.
                    EXPECT_TRUE(sameBits(h.centre[i], means[k][i])) << what;
                    EXPECT_TRUE(sameBits(h.angles[i], means[k][3 + i])) << what;
                }
                // clusters[k] holds the votes behind means[k], so its size is the head's vote
                // count.
                EXPECT_EQ(h.votes, clusters[k].size()) << what;
            }
            heads += means.size();
        }
    }
    EXPECT_GT(heads, 0u);  // the frames exercise clustering
}

// R·(0,0,-1) for R = Rx(a)·Ry(b)·Rz(c): minus R's third column, which c leaves alone.
TEST_F(Interface, DirectionIsTheUnitFaceVectorOfTheAngles) {
    kestrune::FrameEstimate result;
    std::string error;
    const cv::Mat depth = sceneDepth(2);
    ASSERT_TRUE(estimator_.estimate(frameOf(depth), lowThreshold(), result, error)) << error;
    // Without a head the loop would check nothing and the test would pass.
    ASSERT_FALSE(result.heads.empty());
    for (const kestrune::Head& h : result.heads) {
        // The angles are in degrees. With a = 0 and b = 30 the expected direction is (-0.5, 0,
        // -0.866); with both at 0 it is (0, 0, -1).
        const double a = h.angles[0] * M_PI / 180.0, b = h.angles[1] * M_PI / 180.0;
        ASSERT_TRUE(h.hasDirection);
        EXPECT_NEAR(h.direction[0], -std::sin(b), 1e-5);
        EXPECT_NEAR(h.direction[1], std::sin(a) * std::cos(b), 1e-5);
        EXPECT_NEAR(h.direction[2], -std::cos(a) * std::cos(b), 1e-5);
        EXPECT_GT(h.votes, 0u);
    }
}

TEST_F(Interface, ThreadCountDoesNotChangeTheResult) {
    const cv::Mat depth = sceneDepth(2);
    std::string error;
    kestrune::FrameEstimate serial;
    kestrune::Settings s = lowThreshold();
    s.threads = 1;
    ASSERT_TRUE(estimator_.estimate(frameOf(depth), s, serial, error)) << error;
    // 0 stands for all cores, and 3 does not divide the work evenly between powers of two.
    for (int threads : {0, 3}) {
        s.threads = threads;
        kestrune::FrameEstimate parallel;
        ASSERT_TRUE(estimator_.estimate(frameOf(depth), s, parallel, error)) << error;
        EXPECT_EQ(parallel.votes, serial.votes);
        ASSERT_EQ(parallel.heads.size(), serial.heads.size());
        // The comparison is exact. Float sums depend on the order of their terms, so threads that
        // merged votes in another order could already differ in the last bits.
        for (size_t k = 0; k < serial.heads.size(); ++k) EXPECT_EQ(parallel.heads[k].centre, serial.heads[k].centre);
    }
}

TEST_F(Interface, ResultIsReplacedNotAppended) {
    const cv::Mat depth = sceneDepth(2);
    kestrune::FrameEstimate result;
    std::string error;
    ASSERT_TRUE(estimator_.estimate(frameOf(depth), lowThreshold(), result, error)) << error;
    ASSERT_FALSE(result.heads.empty());
    kestrune::Settings nothingInRange = lowThreshold();
    // 1 is the smallest limit that is accepted. It leaves no usable depth in the scene, so heads
    // or votes found afterwards would be left over from the first call.
    nothingInRange.maxDistance = 1;
    ASSERT_TRUE(estimator_.estimate(frameOf(depth), nothingInRange, result, error)) << error;
    EXPECT_TRUE(result.heads.empty());
    EXPECT_EQ(result.votes, 0u);
}

TEST_F(Interface, RefusesBadFramesAndSettingsWithOneLine) {
    const cv::Mat depth = sceneDepth(1);
    const kestrune::DepthFrame good = frameOf(depth);
    struct Case {
        const char* what;
        kestrune::DepthFrame frame;
        kestrune::Settings settings;
        const char* error;
    };
    // Each helper changes a copy and returns it, so good stays valid and a case has a single
    // fault.
    auto frame = [&](auto change) { kestrune::DepthFrame f = good; change(f); return f; };
    auto settings = [&](auto change) { kestrune::Settings s; change(s); return s; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The NaN rows matter because a comparison with NaN is false: a test such as "x <= 0" would
    // let it through. The size and thread rows include values one step outside the range, 481 and
    // 1025.
    const Case cases[] = {
        {"no data", frame([](auto& f) { f.depth = nullptr; }), {}, "the frame has no depth data"},
        {"small frame", frame([](auto& f) { f.width = 320, f.height = 240; }), {}, "the frame is 320x240, not 640x480"},
        {"tall frame", frame([](auto& f) { f.height = 481; }), {}, "the frame is 640x481, not 640x480"},
        {"zero focal", frame([](auto& f) { f.focalLength = 0.0f; }), {}, "focal length must be a positive"},
        {"nan focal", frame([&](auto& f) { f.focalLength = nan; }), {}, "focal length must be a positive"},
        {"stride 0", good, settings([](auto& s) { s.stride = 0; }), "stride must be at least 1"},
        {"nan variance", good, settings([&](auto& s) { s.maxVariance = nan; }), "maxVariance must be a number"},
        {"cluster ratio 0", good, settings([](auto& s) { s.clusterRadiusRatio = 0.0f; }), "clusterRadiusRatio must"},
        {"refine ratio inf", good, settings([](auto& s) { s.refineRadiusRatio = INFINITY; }), "refineRadiusRatio must"},
        {"max distance 0", good, settings([](auto& s) { s.maxDistance = 0; }), "maxDistance must be above 0"},
        {"threads -1", good, settings([](auto& s) { s.threads = -1; }), "threads must be 0 (all cores) to 1024"},
        {"threads 1025", good, settings([](auto& s) { s.threads = 1025; }), "threads must be 0 (all cores) to 1024"},
    };
    for (const Case& c : cases) {
        kestrune::FrameEstimate result;
        result.votes = 7;
        std::string error;
        EXPECT_FALSE(estimator_.estimate(c.frame, c.settings, result, error)) << c.what;
        EXPECT_THAT(error, HasSubstr(c.error)) << c.what;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.what;
        EXPECT_EQ(result.votes, 7u) << c.what;  // a refused call leaves the result alone
    }
}

TEST_F(Interface, FailedLoadKeepsTheForestItHad) {
    struct Case {
        const char* what;
        std::string prefix;
        int count;
        std::string error;
    };
    // The name is prefix "bad" with tree number 000, so this file is found and opened, and the
    // load fails on its content.
    writeBytes(dir_.file("bad000.data"), std::vector<char>(30, 0));
    // Asking for five trees reads 000 to 003 successfully and fails at 004, so trees already read
    // must not replace the loaded forest. The malformed row leaves the reason after the colon
    // open.
    const Case cases[] = {
        {"count 0", prefix(), 0, "tree count 0 is outside 1..100000"},
        {"count too large", prefix(), 100001, "tree count 100001 is outside 1..100000"},
        {"missing tree", prefix(), treeCount + 1, prefix() + "004.data: cannot be opened"},
        {"missing prefix", dir_.file("none"), 1, dir_.file("none") + "000.data: cannot be opened"},
        {"malformed tree", dir_.file("bad"), 1, dir_.file("bad") + "000.data: "},
    };
    for (const Case& c : cases) {
        std::string error;
        // Both streams are captured, because a failed load may report through error alone.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool ok = estimator_.loadForest(c.prefix, c.count, error);
        const std::string printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        EXPECT_FALSE(ok) << c.what;
        EXPECT_THAT(error, HasSubstr(c.error)) << c.what;
        EXPECT_EQ(printed, "") << c.what;
        EXPECT_EQ(estimator_.treeCount(), treeCount) << c.what;
    }
    // The right tree count does not prove that the trees are intact, so a frame is run through
    // them as well.
    kestrune::FrameEstimate result;
    std::string error;
    EXPECT_TRUE(estimator_.estimate(frameOf(sceneDepth(1)), lowThreshold(), result, error)) << error;
}

TEST_F(Interface, WithoutAForestNothingRuns) {
    const cv::Mat depth = sceneDepth(1);
    kestrune::Estimator fresh;
    kestrune::FrameEstimate result;
    std::string error;
    EXPECT_FALSE(fresh.hasForest());
    EXPECT_EQ(fresh.treeCount(), 0);
    EXPECT_FALSE(fresh.estimate(frameOf(depth), {}, result, error));
    EXPECT_EQ(error, "no forest is loaded");

    // The forest goes with the move: the new object can estimate at once, and the old one behaves
    // like one that has loaded nothing.
    kestrune::Estimator moved = std::move(estimator_);
    EXPECT_TRUE(moved.hasForest());
    EXPECT_TRUE(moved.estimate(frameOf(depth), lowThreshold(), result, error)) << error;
    EXPECT_FALSE(estimator_.hasForest());  // NOLINT: the moved-from object refuses, it does not crash
    EXPECT_FALSE(estimator_.estimate(frameOf(depth), {}, result, error));
    EXPECT_TRUE(estimator_.loadForest(prefix(), treeCount, error)) << error;  // and can load again
}

}  // namespace
