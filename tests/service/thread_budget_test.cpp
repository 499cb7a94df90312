/*
 * Feeds ThreadBudget made-up estimate times and checks the thread count it chooses. Times go in
 * through record(), and the count may change when a window of budgetWindowFrames records is
 * complete. The table runs a fresh budget through a few windows, while the separate tests cover
 * the hold after a useless growth, a maximum below one, and the global thread setting.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "service/thread_budget.h"

namespace {

// Turns milliseconds into the seconds that record() takes: 5 * ms is 0.005.
constexpr double ms = 1e-3;

// One window of estimates: `slowCount` frames take `slow`, the others `typical`.
struct Window {
    double typical;
    double slow = 0.0;
    int slowCount = 0;
};

struct BudgetCase {
    const char* name;
    int maxThreads;
    std::vector<Window> windows;
    // Worked from the table: 30 ms serial / 10.67 ms is 2.8, so 3 threads; 26 ms on 3 threads is
    // 78 ms of work, / 10.67 is 7.3, so 8. Shrinking from 3 threads at 3 ms expects 9 / 2 = 4.5
    // ms, which fits, but 2 threads at 5 ms would become 10 ms on one, above 9.33, so 2 stay.
    std::vector<int> threadsAfter;  // after each window
};

void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.name; }

class ThreadBudgetTest : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(ThreadBudgetTest, FollowsTheEstimatesOfEachWindow) {
    const BudgetCase& c = GetParam();
    ThreadBudget budget(c.maxThreads);
    EXPECT_EQ(budget.threads(), 1) << "the tracker starts serial";
    // An assertion, since the loop below indexes both vectors with the same w.
    ASSERT_EQ(c.windows.size(), c.threadsAfter.size());
    for (size_t w = 0; w < c.windows.size(); ++w) {
        for (int f = 0; f < budgetWindowFrames; ++f) {
            const int before = budget.threads();
            // The slow ones in the middle of the window.
            const bool slow = f >= 10 && f < 10 + c.windows[w].slowCount;
            budget.record(slow ? c.windows[w].slow : c.windows[w].typical);
            // The last record of a window is left out, as that is the one allowed to change the
            // count.
            if (f + 1 < budgetWindowFrames) {
                ASSERT_EQ(budget.threads(), before) << "changed inside window " << w;
            }
        }
        EXPECT_EQ(budget.threads(), c.threadsAfter[w]) << "after window " << w;
    }
}

// The share is 0.4 of 33.3 ms = 13.33 ms; growth aims at 0.8 of it (10.67 ms), shrinking
// needs one fewer thread to stay under 0.7 of it (9.33 ms). The third slowest of 30 is judged.
INSTANTIATE_TEST_SUITE_P(
    Windows, ThreadBudgetTest,
    ::testing::Values(
        BudgetCase{"SerialInsideTheShareStaysSerial", 8, {{5 * ms}, {13 * ms}}, {1, 1}},
        BudgetCase{"SlowSerialGrowsInOneStep", 8, {{30 * ms}}, {3}},
        BudgetCase{"GrowsAtLeastByOne", 8, {{14 * ms}}, {2}},
        BudgetCase{"NeverAboveTheCores", 2, {{60 * ms}, {30 * ms}}, {2, 2}},
        BudgetCase{"TwoEstimatesCutOffTheCoreAreNoReason", 8, {{5 * ms, 80 * ms, 2}}, {1}},
        BudgetCase{"ThreeSlowEstimatesAreReason", 8, {{5 * ms, 30 * ms, 3}}, {3}},
        BudgetCase{"ShrinksOneAtATimeWhileFewerStillFit",
                   8,
                   {{30 * ms}, {3 * ms}, {3 * ms}, {3 * ms}},
                   {3, 2, 1, 1}},
        BudgetCase{"KeepsThreadsWhenOneFewerWouldBeTooClose", 8, {{14 * ms}, {5 * ms}}, {2, 2}},
        BudgetCase{"KeepsAGrowthThatHelped", 8, {{30 * ms}, {26 * ms}}, {3, 8}},
        BudgetCase{"UndoesAGrowthThatDidNotHelp", 8, {{30 * ms}, {28 * ms}, {30 * ms}}, {3, 1, 1}}),
    [](const ::testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.name); });

void runWindow(ThreadBudget& budget, double seconds) {
    for (int f = 0; f < budgetWindowFrames; ++f) budget.record(seconds);
}

TEST(ThreadBudget, TriesToGrowAgainAfterTheHold) {
    ThreadBudget budget(8);
    runWindow(budget, 30 * ms);
    // The growth to 3 threads brought 30 ms down to just 28 ms, which counts as no help, so the
    // budget returns to one thread and holds there.
    runWindow(budget, 28 * ms);
    ASSERT_EQ(budget.threads(), 1) << "the growth did not help";
    // Runs ceilingHoldWindows - 1 windows that would otherwise call for growth. The window after
    // the loop is the first in which 3 threads are expected again.
    for (int w = 1; w < ceilingHoldWindows; ++w) {
        runWindow(budget, 30 * ms);
        ASSERT_EQ(budget.threads(), 1) << "window " << w << " of the hold";
    }
    runWindow(budget, 30 * ms);
    EXPECT_EQ(budget.threads(), 3);
}

TEST(ThreadBudget, AMaximumBelowOneStillRunsOneThread) {
    ThreadBudget budget(0);
    // 0.1 s is far above the share, so the budget has a reason to grow and the maximum alone keeps
    // it at one thread.
    for (int f = 0; f < budgetWindowFrames; ++f) budget.record(0.1);
    EXPECT_EQ(budget.threads(), 1);
}

TEST(TrackerThreadsSetting, TakesZeroOrMoreAndRefusesNegativeCounts) {
    // The setting is global, so the old value is put back at the end. The checks in between are
    // EXPECTs, which let the test run on to that line even when one fails.
    const int saved = trackerThreadsSetting();
    EXPECT_TRUE(setTrackerThreads(3));
    EXPECT_EQ(trackerThreadsSetting(), 3);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(setTrackerThreads(-1));
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(trackerThreadsSetting(), 3) << "a refused count changes nothing";
    // The message must name the refused count.
    EXPECT_NE(message.find("-1"), std::string::npos) << message;

    EXPECT_TRUE(setTrackerThreads(0));
    EXPECT_EQ(trackerThreadsSetting(), 0);
    setTrackerThreads(saved);
}

}  // namespace
