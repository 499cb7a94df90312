// The tracked heads through the real per-frame update, publication and export.
#include <cmath>

#include <gtest/gtest.h>

#include "published_state.h"
#include "service/head_pose_export.h"
#include "service/tracked_heads_export.h"
#include "service/tracked_publication.h"
#include "support/fake_jni_env.h"

namespace {

// Seconds between two frames at 30 frames per second.
constexpr double frame = 1.0 / 30.0;

class TrackedHeadsExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetPublishedState();
        resetTrackedHeads();
    }
    // Tracks are global too and would otherwise leak into whichever test runs next.
    void TearDown() override { resetTrackedHeads(); }

    // One frame cycle's tracking step over these heads, each with `votes` votes.
    void trackFrame(const std::vector<HeadPose>& heads, int votes = 60) {
        frameMeans = heads;
        // One cluster per head, in the same order as frameMeans. The size of the cluster is what
        // comes back as the vote count in a row.
        frameClusters.assign(heads.size(), VoteCluster(static_cast<size_t>(votes)));
        // Counting up first puts the first frame at 1/30 s, and time then rises with each call.
        updateTrackedHeads(++frames * frame);
    }
    // Repeats the same heads for just as many frames as a track needs to be confirmed and thus
    // exported.
    void confirm(const std::vector<HeadPose>& heads) {
        for (int n = 0; n < TrackingSettings{}.confirmFrames; ++n) trackFrame(heads);
    }

    FakeJni jni;
    int frames = 0;
};

TEST_F(TrackedHeadsExportTest, NullBeforeTheMutexExistsWithoutAnyJniCall) {
    // Recreates the state before the tracker has started. The pointer must go back afterwards,
    // because the other tests share this mutex; the EXPECT in between does not leave the test
    // early.
    std::mutex* created = resultMutex.exchange(nullptr);
    EXPECT_EQ(exportTrackedHeads(jni.env()), nullptr);
    resultMutex.store(created);
    EXPECT_TRUE(jni.classesLookedUp.empty());
}

TEST_F(TrackedHeadsExportTest, NullUntilATrackIsConfirmed) {
    trackFrame({});
    EXPECT_EQ(exportTrackedHeads(jni.env()), nullptr);
    // Stops one frame short of confirmation, so each of these exports must still give null without
    // looking up a class.
    for (int n = 1; n < TrackingSettings{}.confirmFrames; ++n) {
        trackFrame({{0, 0, 900, 0, 0, 0}});
        EXPECT_EQ(exportTrackedHeads(jni.env()), nullptr) << n;
    }
    EXPECT_TRUE(jni.classesLookedUp.empty());
    EXPECT_TRUE(resultMutexIsFree());
}

// A row holds the id at index 0, the centre at 1 to 3, the unit direction at 4 to 6, the votes at
// 7 and the missed frames at 8. The first head has zero angles and so faces -z: 0, 0, -1.
TEST_F(TrackedHeadsExportTest, RowsHoldIdCentreDirectionVotesAndMissedFrames) {
    confirm({{12.5f, -40.25f, 880.0f, 0, 0, 0}, {400, 0, 1200, 0, 90, 0}});
    jobjectArray result = exportTrackedHeads(jni.env());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(jni.classesLookedUp, std::vector<std::string>{"[D"});
    const auto rows = jni.rows(result);
    ASSERT_EQ(rows.size(), 2u);
    // A still head's smoothed values are its own.
    EXPECT_EQ(rows[0], (std::vector<double>{1, 12.5, -40.25, 880.0, 0, 0, -1, 60, 0}));
    EXPECT_EQ(rows[1][0], 2);
    EXPECT_NEAR(rows[1][4], -1.0, 1e-6);  // yaw 90: facing -x
    EXPECT_NEAR(std::sqrt(rows[1][4] * rows[1][4] + rows[1][5] * rows[1][5] + rows[1][6] * rows[1][6]), 1.0, 1e-12);
    // Each row's local reference is released before the next row is created, so the peak stays at
    // one however many heads there are.
    EXPECT_EQ(jni.liveRows, 0);
    EXPECT_EQ(jni.mostLiveRows, 1);
    EXPECT_EQ(jni.badAccesses, 0);
}

// Null means that no track has been confirmed yet, while an empty array means that the confirmed
// ones are gone. A track survives maxMissed frames without its head, with index 8 counting them,
// and the next such frame drops it.
TEST_F(TrackedHeadsExportTest, MissedFramesCountUpAndALostTrackLeavesAnEmptyArray) {
    confirm({{0, 0, 900, 0, 0, 0}});
    const int maxMissed = TrackingSettings{}.maxMissedFrames;
    for (int missed = 1; missed <= maxMissed; ++missed) {
        trackFrame({});
        const auto rows = jni.rows(exportTrackedHeads(jni.env()));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][8], missed);
    }
    trackFrame({});
    jobjectArray lost = exportTrackedHeads(jni.env());
    ASSERT_NE(lost, nullptr);
    EXPECT_TRUE(jni.rows(lost).empty());
}

TEST_F(TrackedHeadsExportTest, HeadPoseExportIsUntouchedByTracking) {
    publishFrame({{1, 2, 900, 0, 30, 0}});
    const auto raw = jni.rows(exportHeadPoses(jni.env()));
    // Overwrites frameMeans and creates tracks without a publication in between, so the raw export
    // must still return the one head published above.
    confirm({{300, 0, 1000, 10, 0, 0}, {-300, 0, 1000, 0, 0, 0}});
    trackFrame({});
    jobjectArray again = exportHeadPoses(jni.env());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(jni.rows(again), raw);
}

struct TrackedFailureCase {
    const char* name;
    bool failFindClass;
    bool failOuterArray;
    // Zero-based number of the row creation that returns null; -1 lets them all succeed.
    int failRowNumber;
    const char* printed;
};

void PrintTo(const TrackedFailureCase& c, std::ostream* os) { *os << c.name; }

class TrackedHeadsExportFailureTest : public TrackedHeadsExportTest,
                                      public ::testing::WithParamInterface<TrackedFailureCase> {};

TEST_P(TrackedHeadsExportFailureTest, ReturnsNullAndFreesTheMutex) {
    const TrackedFailureCase& c = GetParam();
    confirm({{-100, 0, 900, 0, 0, 0}, {150, 20, 1100, 10, 20, 0}});
    jni.failFindClass = c.failFindClass;
    jni.failOuterArray = c.failOuterArray;
    jni.failRowNumber = c.failRowNumber;

    testing::internal::CaptureStdout();
    jobjectArray result = exportTrackedHeads(jni.env());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(resultMutexIsFree());
    // In the second_row_null case the first row already exists when the failure comes, so this
    // also checks that its reference was released.
    EXPECT_EQ(jni.liveRows, 0);
    EXPECT_EQ(jni.badAccesses, 0);

    // With the failures switched off the same tracks must export in full, which shows that the
    // failed call neither lost them nor kept the lock.
    jni.failFindClass = jni.failOuterArray = false;
    jni.failRowNumber = -1;
    jobjectArray retry = exportTrackedHeads(jni.env());
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(jni.rows(retry).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    JniFailures, TrackedHeadsExportFailureTest,
    ::testing::Values(TrackedFailureCase{"class_not_found", true, false, -1, ""},
                      TrackedFailureCase{"outer_array_null", false, true, -1, ""},
                      TrackedFailureCase{"first_row_null", false, false, 0, "Out of memory creating new Double Array"},
                      TrackedFailureCase{"second_row_null", false, false, 1, "Out of memory creating new Double Array"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
