/*
 * Publishes head poses and checks the rows that exportHeadPoses builds from them through a fake
 * JNI environment. Each row holds the head centre followed by a unit direction. The fake records
 * class lookups, row references and bad accesses, so the tests can check reference handling as
 * well as values. Publisher and export share global state guarded by resultMutex, which is why the
 * fixture resets it before each test and why failure paths are checked for a free mutex.
 */
#include <atomic>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "published_state.h"
#include "service/head_pose_export.h"
#include "support/fake_jni_env.h"

namespace {

// Length of the direction part, elements 3 to 5; the caller must have a row of at least six
// elements.
double length3(const std::vector<double>& row) {
    return std::sqrt(row[3] * row[3] + row[4] * row[4] + row[5] * row[5]);
}

class HeadPoseExportTest : public ::testing::Test {
protected:
    void SetUp() override { resetPublishedState(); }
    FakeJni jni;
};

TEST_F(HeadPoseExportTest, NullBeforeTheMutexExistsWithoutAnyJniCall) {
    // Takes the mutex pointer out of the global to imitate the time before its creation. It has to
    // be stored back, because later tests lock the same mutex.
    std::mutex* created = resultMutex.exchange(nullptr);
    EXPECT_EQ(exportHeadPoses(jni.env()), nullptr);
    resultMutex.store(created);
    EXPECT_TRUE(jni.classesLookedUp.empty());
}

TEST_F(HeadPoseExportTest, NullBeforeAnyHeadWithoutAnyJniCall) {
    publishFrame({});
    EXPECT_EQ(exportHeadPoses(jni.env()), nullptr);
    EXPECT_TRUE(jni.classesLookedUp.empty());
    EXPECT_EQ(jni.rowsCreated, 0);
    EXPECT_TRUE(resultMutexIsFree());
}

TEST_F(HeadPoseExportTest, AHeadFacingTheCameraPointsAlongMinusZ) {
    publishFrame({{12.5f, -40.25f, 880.0f, 0, 0, 0}});
    jobjectArray result = exportHeadPoses(jni.env());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(jni.classesLookedUp, std::vector<std::string>{"[D"});
    const auto rows = jni.rows(result);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<double>{12.5, -40.25, 880.0, 0.0, 0.0, -1.0}));
    EXPECT_EQ(jni.badAccesses, 0);
}

TEST_F(HeadPoseExportTest, RowsFollowThePublishedOrderWithUnitDirections) {
    // Three different poses, so swapped rows or mixed-up axes change the values.
    publishFrame({{-100, 0, 900, 10, 40, 5}, {150, 20, 1100, -25, -60, 0}, {0, -80, 700, 80, 10, 30}});
    jobjectArray result = exportHeadPoses(jni.env());
    ASSERT_NE(result, nullptr);
    const auto rows = jni.rows(result);
    ASSERT_EQ(rows.size(), 3u);
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 6u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(rows[i][k], publishedCentres[i][k]) << "head " << i;
            // The published direction point lies 150 mm from the centre, so dividing the offset by
            // 150 gives the unit component. The point is stored in floats, hence the looser
            // tolerance here than for the length below.
            const double expected = (double(publishedDirectionPoints[i][k]) - double(publishedCentres[i][k])) / 150.0;
            EXPECT_NEAR(rows[i][3 + k], expected, 1e-6) << "head " << i;
        }
        EXPECT_NEAR(length3(rows[i]), 1.0, 1e-12) << "head " << i;
    }
    // Each row's local reference is given back before the next is made.
    EXPECT_EQ(jni.liveRows, 0);
    // A peak of one shows that references are released row by row; releasing them together at the
    // end would also leave liveRows at 0.
    EXPECT_EQ(jni.mostLiveRows, 1);
    EXPECT_EQ(jni.badAccesses, 0);
}

TEST_F(HeadPoseExportTest, TheLastHeadsStayReadableAfterTheyAreLost) {
    publishFrame({{1, 2, 900, 0, 30, 0}});
    const auto before = jni.rows(exportHeadPoses(jni.env()));
    // A frame without heads does not clear the published set, so the second export must return the
    // same rows.
    publishFrame({});
    jobjectArray after = exportHeadPoses(jni.env());
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(jni.rows(after), before);
}

struct FailureCase {
    const char* name;
    bool failFindClass;
    bool failOuterArray;
    // Zero-based row whose creation fails, -1 for none.
    int failRowNumber;
    int zeroLengthHead;  // head whose direction point is set onto its centre, -1 for none
    const char* printed;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second testing::Test base.
class HeadPoseExportFailureTest : public HeadPoseExportTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HeadPoseExportFailureTest, ReturnsNullAndFreesTheMutex) {
    const FailureCase& c = GetParam();
    publishFrame({{-100, 0, 900, 0, 0, 0}, {150, 20, 1100, 10, 20, 0}});
    // Centre and direction point coincide, so there is no direction to normalise and the export
    // has to give up on the whole result. Writing without the mutex works here because no other
    // thread is running.
    if (c.zeroLengthHead >= 0) publishedDirectionPoints[c.zeroLengthHead] = publishedCentres[c.zeroLengthHead];
    jni.failFindClass = c.failFindClass;
    jni.failOuterArray = c.failOuterArray;
    jni.failRowNumber = c.failRowNumber;

    testing::internal::CaptureStdout();
    jobjectArray result = exportHeadPoses(jni.env());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);

    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(resultMutexIsFree());
    EXPECT_EQ(jni.liveRows, 0) << "a row's local reference was kept";
    EXPECT_EQ(jni.badAccesses, 0);
    // The published set is untouched, so the next caller gets it whole.
    jni.failFindClass = jni.failOuterArray = false;
    jni.failRowNumber = -1;
    // The zero-length cases are left out, as their damaged direction point is still published and
    // a retry would fail again.
    if (c.zeroLengthHead < 0) {
        jobjectArray retry = exportHeadPoses(jni.env());
        ASSERT_NE(retry, nullptr);
        EXPECT_EQ(jni.rows(retry).size(), 2u);
    }
}

// The failures are spread over the steps of the export. The cases for the second row or head
// matter because one row has already been made by then and its reference must still be released. A
// failed row allocation is the one kind that prints a message.
INSTANTIATE_TEST_SUITE_P(
    JniFailures, HeadPoseExportFailureTest,
    ::testing::Values(FailureCase{"class_not_found", true, false, -1, -1, ""},
                      FailureCase{"outer_array_null", false, true, -1, -1, ""},
                      FailureCase{"first_row_null", false, false, 0, -1, "Out of memory creating new Double Array"},
                      FailureCase{"second_row_null", false, false, 1, -1, "Out of memory creating new Double Array"},
                      FailureCase{"first_direction_zero_length", false, false, -1, 0, ""},
                      FailureCase{"second_direction_zero_length", false, false, -1, 1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Publication alternates between two complete sets while native threads export; every
// result must be one of the two sets, whole.
TEST_F(HeadPoseExportTest, ConcurrentCallersSeeOnlyCompleteSets) {
    const std::vector<HeadPose> setA{{100, 0, 900, 0, 0, 0}};
    // Yaw 90 turns the first head towards -x and pitch 90 turns the second towards +y, which the
    // readers test as rows[0][3] near -1 and rows[1][4] near 1.
    const std::vector<HeadPose> setB{{200, 0, 900, 0, 90, 0}, {300, 0, 900, 90, 0, 0}};
    // Published before the threads start, so a null result in a reader is an error from the first
    // call on.
    publishFrame(setA);
    std::atomic<bool> publishing{true};
    std::atomic<int> wrong{0};
    std::atomic<int> results{0};

    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&] {
            // Each thread has its own environment, so the fake's counters are not shared between
            // threads.
            FakeJni own;
            while (publishing.load()) {
                jobjectArray array = exportHeadPoses(own.env());
                if (array == nullptr) {
                    ++wrong;
                    continue;
                }
                const auto rows = own.rows(array);
                // The row count selects which set to expect: one row must match setA, two rows
                // setB, and any other count is wrong.
                bool whole = rows.size() == 1 ? rows[0][0] == 100 && rows[0][5] == -1.0
                                              : rows.size() == 2 && rows[0][0] == 200 && rows[1][0] == 300 &&
                                                    std::fabs(rows[0][3] + 1.0) < 1e-6 &&
                                                    std::fabs(rows[1][4] - 1.0) < 1e-6;
                for (const auto& row : rows) whole = whole && row.size() == 6 && std::fabs(length3(row) - 1) < 1e-9;
                if (!whole) ++wrong;
                // Null results skip this count, so the 200 awaited below are real arrays.
                ++results;
            }
        });
    }
    // Pass 0 publishes setB, so the first publication already differs from the setA in place.
    for (int pass = 0; pass < 3000; ++pass) publishFrame(pass % 2 ? setA : setB);
    while (results.load() < 200) std::this_thread::yield();
    // Cleared after the wait for results, since the publishing loop may finish before the readers
    // have done much work.
    publishing = false;
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
