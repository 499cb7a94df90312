#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "service/thread_budget.h"

namespace {

constexpr double ms = 1e-3;

// One window of estimates: every frame takes `typical`, except the first, which takes `first`.
struct Window {
    double typical;
    double first;
};

struct BudgetCase {
    const char* name;
    int maxThreads;
    std::vector<Window> windows;
    std::vector<int> threadsAfter;  // after each window
};

void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.name; }

class ThreadBudgetTest : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(ThreadBudgetTest, FollowsTheEstimatesOfEachWindow) {
    const BudgetCase& c = GetParam();
    ThreadBudget budget(c.maxThreads);
    EXPECT_EQ(budget.threads(), 1) << "the tracker starts serial";
    ASSERT_EQ(c.windows.size(), c.threadsAfter.size());
    for (size_t w = 0; w < c.windows.size(); ++w) {
        budget.record(c.windows[w].first);
        for (int f = 1; f < budgetWindowFrames; ++f) {
            const int before = budget.threads();
            budget.record(c.windows[w].typical);
            if (f + 1 < budgetWindowFrames) {
                ASSERT_EQ(budget.threads(), before) << "changed inside window " << w;
            }
        }
        EXPECT_EQ(budget.threads(), c.threadsAfter[w]) << "after window " << w;
    }
}

// The share is 0.35 of 33.3 ms = 11.67 ms; growth aims at 0.8 of it (9.33 ms), shrinking
// needs one fewer thread to stay under 0.7 of it (8.17 ms).
INSTANTIATE_TEST_SUITE_P(
    Windows, ThreadBudgetTest,
    ::testing::Values(
        BudgetCase{"SerialInsideTheShareStaysSerial", 8, {{5 * ms, 5 * ms}, {11 * ms, 11 * ms}}, {1, 1}},
        BudgetCase{"SlowSerialGrowsInOneStep", 8, {{30 * ms, 30 * ms}}, {4}},
        BudgetCase{"GrowsAtLeastByOne", 8, {{12 * ms, 12 * ms}}, {2}},
        BudgetCase{"NeverAboveTheCores", 2, {{60 * ms, 60 * ms}, {30 * ms, 30 * ms}}, {2, 2}},
        BudgetCase{"OneEstimateCutOffTheCoreIsNoReason", 8, {{5 * ms, 80 * ms}}, {1}},
        BudgetCase{"ShrinksOneAtATimeWhileFewerStillFit",
                   8,
                   {{30 * ms, 30 * ms}, {3 * ms, 3 * ms}, {3 * ms, 3 * ms}, {3 * ms, 3 * ms}, {3 * ms, 3 * ms}},
                   {4, 3, 2, 1, 1}},
        BudgetCase{"KeepsThreadsWhenOneFewerWouldBeTooClose", 8, {{12 * ms, 12 * ms}, {5 * ms, 5 * ms}}, {2, 2}}),
    [](const ::testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.name); });

TEST(ThreadBudget, AMaximumBelowOneStillRunsOneThread) {
    ThreadBudget budget(0);
    for (int f = 0; f < budgetWindowFrames; ++f) budget.record(0.1);
    EXPECT_EQ(budget.threads(), 1);
}

TEST(TrackerThreadsSetting, TakesZeroOrMoreAndRefusesNegativeCounts) {
    const int saved = trackerThreadsSetting();
    EXPECT_TRUE(setTrackerThreads(3));
    EXPECT_EQ(trackerThreadsSetting(), 3);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(setTrackerThreads(-1));
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(trackerThreadsSetting(), 3) << "a refused count changes nothing";
    EXPECT_NE(message.find("-1"), std::string::npos) << message;

    EXPECT_TRUE(setTrackerThreads(0));
    EXPECT_EQ(trackerThreadsSetting(), 0);
    setTrackerThreads(saved);
}

}  // namespace
