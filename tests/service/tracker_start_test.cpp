/*
 * Checks the two steps that come before tracking: turning the caller's arguments into
 * TrackerParams, and claiming and starting the tracker. The start tests point trackerParams at a
 * forest that does not exist, so startTracker returns with an error instead of running. The claim
 * is process-wide state: each test has to take it before a start and leave it free for the next
 * one.
 */
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "service/publication.h"
#include "service/tracker.h"
#include "service/tracker_entry.h"
#include "support/saved_global.h"
#include "support/temp_dir.h"

namespace {

struct InitCase {
    const char* name;
    InitValues values;
    TrackerParams expected;
};

void PrintTo(const InitCase& c, std::ostream* os) { *os << c.name; }

class ApplyInitValuesTest : public ::testing::TestWithParam<InitCase> {};

TEST_P(ApplyInitValuesTest, StoresTheArgumentsAsTheTrackerReadsThem) {
    const InitCase& c = GetParam();
    TrackerParams params;
    // Set beforehand so that an applyInitValues that cleared the flag would be noticed.
    params.visualize = true;
    // Captured and dropped, which keeps messages about odd arguments out of the test log; their
    // text is not checked here.
    testing::internal::CaptureStderr();
    applyInitValues(c.values, params);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(params.treePathPrefix, c.expected.treePathPrefix);
    EXPECT_EQ(params.treeCount, c.expected.treeCount);
    EXPECT_EQ(params.maxVariance, c.expected.maxVariance);
    EXPECT_EQ(params.clusterRadiusRatio, c.expected.clusterRadiusRatio);
    EXPECT_EQ(params.refineRadiusRatio, c.expected.refineRadiusRatio);
    EXPECT_EQ(params.stride, c.expected.stride);
    EXPECT_EQ(params.maxDistance, c.expected.maxDistance);
    EXPECT_EQ(params.headThreshold, c.expected.headThreshold);
    EXPECT_TRUE(params.visualize) << "visualize is the entry point's to set";
}

// Variance and refine ratio are integers here but floats in paramsOf, so each case spells out the
// conversion between the two.
InitValues valuesOf(std::string prefix, int32_t trees, int32_t variance, float cluster, int32_t refine,
                    int32_t stride, int32_t distance, int32_t threshold) {
    InitValues v;
    v.treePathPrefix = prefix;
    v.treeCount = trees;
    v.maxVariance = variance;
    v.clusterRadiusRatio = cluster;
    v.refineRadiusRatio = refine;
    v.stride = stride;
    v.maxDistance = distance;
    v.headThreshold = threshold;
    return v;
}

TrackerParams paramsOf(std::string prefix, int32_t trees, float variance, float cluster, float refine,
                       int32_t stride, int32_t distance, int32_t threshold) {
    TrackerParams p;
    p.treePathPrefix = prefix;
    p.treeCount = trees;
    p.maxVariance = variance;
    p.clusterRadiusRatio = cluster;
    p.refineRadiusRatio = refine;
    p.stride = stride;
    p.maxDistance = distance;
    p.headThreshold = threshold;
    return p;
}

// 16777217 is 2^24 + 1, which a float with its 24 significant bits cannot hold. It lies halfway
// between two floats and rounds to the even one, 16777216. Strides 0 and -4 both become 1, whereas
// a distance or threshold of 0 is kept as it is.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ApplyInitValuesTest,
    ::testing::Values(
        InitCase{"typical", valuesOf("models/tree", 10, 800, 1.6f, 5, 5, 1300, 500),
                 paramsOf("models/tree", 10, 800.0f, 1.6f, 5.0f, 5, 1300, 500)},
        InitCase{"large_variance_is_converted_to_float", valuesOf("p", 1, 16777217, 1.0f, 6, 1, 0, 0),
                 paramsOf("p", 1, 16777216.0f, 1.0f, 6.0f, 1, 0, 0)},
        InitCase{"stride_zero_becomes_one", valuesOf("p", 3, 1000, 1.0f, 6, 0, 1500, 400),
                 paramsOf("p", 3, 1000.0f, 1.0f, 6.0f, 1, 1500, 400)},
        InitCase{"negative_stride_becomes_one", valuesOf("p", 3, 1000, 1.0f, 6, -4, 1500, 400),
                 paramsOf("p", 3, 1000.0f, 1.0f, 6.0f, 1, 1500, 400)}),
    [](const auto& info) { return std::string(info.param.name); });

// The start is taken once; a failed forest gives it back so that a retry starts from scratch.
TEST(TrackerStart, AFailedForestReturnsOneAndAllowsARetry) {
    const SavedGlobal<TrackerParams> saved(trackerParams);
    const TempDir dir;
    // A new directory holds no tree files, so reading the forest fails whatever the working
    // directory contains.
    trackerParams.treePathPrefix = dir.file("kestrune_no_such_forest_");
    trackerParams.treeCount = 2;

    ASSERT_TRUE(claimTrackerStart());
    testing::internal::CaptureStderr();
    // The claim is still held, so a second one must be refused with a message, without disturbing
    // the first.
    EXPECT_FALSE(claimTrackerStart());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "the tracker is already starting or running; this start is refused\n");

    // Each pass starts on a claim that is already taken and ends by taking it again. That shows
    // the failed start gave it back and also supplies the claim for the next pass; the second pass
    // proves that a retry fails in the same clean way.
    for (int attempt = 0; attempt < 2; ++attempt) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(startTracker(), startForestFailed) << "attempt " << attempt;
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        // The general failure goes to stderr, while the name of the file that could not be read
        // goes to stdout, hence the two captures.
        EXPECT_NE(err.find("could not read forest!\n"), std::string::npos) << err;
        EXPECT_NE(out.find("kestrune_no_such_forest_001.data failed"), std::string::npos) << out;
        EXPECT_NE(resultMutex.load(), nullptr);
        // The estimator exists even though its forest could not be loaded.
        ASSERT_NE(poseEstimator, nullptr);
        EXPECT_TRUE(claimTrackerStart()) << "attempt " << attempt;
    }
    // The claim stays taken here; give it back through one more failed start.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Without this start the claim from the last pass would stay taken, and the next test's
    // claimTrackerStart would be refused.
    EXPECT_EQ(startTracker(), startForestFailed);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
}

TEST(TrackerStart, TheMutexSurvivesARetry) {
    createResultMutex();
    // Remembers the address, not the state: a start that replaced the mutex would leave earlier
    // callers locking a different object from the tracker.
    std::mutex* first = resultMutex.load();
    const SavedGlobal<TrackerParams> saved(trackerParams);
    const TempDir dir;
    trackerParams.treePathPrefix = dir.file("kestrune_no_such_forest_");
    trackerParams.treeCount = 1;
    ASSERT_TRUE(claimTrackerStart());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(startTracker(), startForestFailed);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(resultMutex.load(), first) << "a waiting getHeadPose caller would hold a lock nobody else uses";
}

}  // namespace
