// Split quality: class entropy, regression entropy and the cost that ranks splits.

#include <cmath>

#include <gtest/gtest.h>

#include "train/split_statistics.h"

namespace {

// Heads are added with the flag set and non-heads with an empty target and the flag clear, so a
// case needs only its head targets and a count of the rest.
SplitStatistics statsOf(const std::vector<PatchTarget>& heads, int nonHeads) {
    SplitStatistics s;
    for (const PatchTarget& t : heads) s.add(t, true);
    for (int i = 0; i < nonHeads; ++i) s.add({}, false);
    return s;
}

TEST(SplitStatistics, ClassEntropyOfProportions) {
    struct Case {
        int heads, nonHeads;
        double entropy;
    };
    // Natural logs: 2 heads of 4 give -2 * 0.5 * ln 0.5 = ln 2. In the first two cases one class
    // has share 0, and its term must count as 0, not NaN.
    const Case cases[] = {{4, 0, 0.0}, {0, 4, 0.0}, {2, 2, std::log(2.0)}, {1, 3, -(0.25 * std::log(0.25) + 0.75 * std::log(0.75))}};
    for (const Case& c : cases) {
        const SplitStatistics s = statsOf(std::vector<PatchTarget>(static_cast<size_t>(c.heads), PatchTarget{}), c.nonHeads);
        EXPECT_NEAR(s.classEntropy(), c.entropy, 1e-12) << c.heads << " heads, " << c.nonHeads << " others";
    }
}

TEST(SplitStatistics, MeanAndSpreadOfHeadTargetsOnly) {
    // Mean pitch is (20 + 40) / 2 = 30; counting the 5 non-heads would give 60 / 7. Variance
    // divides by the head count, not one less: (100 + 100) / 2 = 100 along x.
    const SplitStatistics s = statsOf({{10, 0, 0, 20, 0, 0}, {-10, 0, 0, 40, 0, 6}}, 5);
    const PatchTarget m = s.meanTarget();
    const PatchTarget expected{0, 0, 0, 30, 0, 3};
    for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(m[k], expected[k]);
    EXPECT_DOUBLE_EQ(s.offsetTrace(), 100.0);     // variance 100 along x
    EXPECT_DOUBLE_EQ(s.angleTrace(), 100.0 + 9.0);  // 10^2 pitch, 3^2 roll
}

TEST(SplitStatistics, RegressionEntropyGrowsWithTheSpreadOfOffsetsAndOfAngles) {
    const SplitStatistics tight = statsOf({{0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}, {2, 0, 1, 2, 0, 1}}, 0);
    // The offsets are those of `tight` times 30 with the angles unchanged; `wideAngles` does the
    // reverse, so each comparison varies one part alone.
    const SplitStatistics wideOffsets = statsOf({{0, 0, 0, 0, 0, 0}, {30, 30, 30, 1, 1, 1}, {60, 0, 30, 2, 0, 1}}, 0);
    const SplitStatistics wideAngles = statsOf({{0, 0, 0, 0, 0, 0}, {1, 1, 1, 30, 30, 30}, {2, 0, 1, 60, 0, 30}}, 0);
    EXPECT_LT(tight.regressionEntropy(1.0), wideOffsets.regressionEntropy(1.0));
    EXPECT_LT(tight.regressionEntropy(1.0), wideAngles.regressionEntropy(1.0));
    // The angle weight scales only the angle part.
    EXPECT_GT(wideAngles.regressionEntropy(1.0, 3.0) - tight.regressionEntropy(1.0, 3.0),
              wideAngles.regressionEntropy(1.0, 1.0) - tight.regressionEntropy(1.0, 1.0));
}

TEST(SplitStatistics, CostPrefersTheSplitThatSeparatesClassesAndPoses) {
    const PatchTarget left{0, 0, 0, -40, 0, 0}, right{0, 0, 0, 40, 0, 0};
    // Both splits share out the same six heads three and three, so only the pose spread within the
    // children can rank them.
    const SplitStatistics pureLeft = statsOf({left, left, left}, 0), pureRight = statsOf({right, right, right}, 0);
    const SplitStatistics mixedA = statsOf({left, right, left}, 0), mixedB = statsOf({right, left, right}, 0);
    EXPECT_LT(splitCost(pureLeft, pureRight, 1.0, 1.0, 1.0), splitCost(mixedA, mixedB, 1.0, 1.0, 1.0));
    // All heads here share one pose, so only the class mix differs. `others` has no head targets
    // at all, and a NaN cost from it would fail the comparison.
    const SplitStatistics heads = statsOf({left, left}, 0), others = statsOf({}, 2);
    const SplitStatistics halfA = statsOf({left}, 1), halfB = statsOf({left}, 1);
    EXPECT_LT(splitCost(heads, others, 0.0, 1.0, 1.0), splitCost(halfA, halfB, 0.0, 1.0, 1.0));
}

}  // namespace
