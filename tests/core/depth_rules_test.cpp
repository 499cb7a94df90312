/*
 * Pins two numeric rules at their edges: which depths count as foreground, and when a rectangle's
 * sum is divided by its pixel count. Both are tables of inputs and exact expected results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/depth_rules.h"

namespace {

TEST(ForegroundDepth, CountsOnlyDepthsAboveTenMillimetres) {
    struct Case {
        float z;
        bool foreground;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // nextafter gives the smallest float above 10, which proves the comparison strict. NaN
    // compares false with everything and so is not foreground.
    for (const Case& c : {Case{0.0f, false}, Case{-20.0f, false}, Case{5.0f, false}, Case{10.0f, false},
                          Case{std::nextafter(10.0f, 11.0f), true}, Case{11.0f, true}, Case{65535.0f, true},
                          Case{nan, false}})
        EXPECT_EQ(isForegroundDepth(c.z), c.foreground) << c.z;
}

TEST(ForegroundDepth, WholeMillimetreDepthsFollowTheSameTest) {
    // The trainer passes its 16-bit depths; the estimator its float cloud.
    for (int z = 0; z <= 20; ++z) EXPECT_EQ(isForegroundDepth(static_cast<uint16_t>(z)), z > 10) << z;
}

TEST(RectangleMean, DividesByTheForegroundCountOnlyWhenItIsAboveOne) {
    struct Case {
        double sum, count, mean;
    };
    // Counts of 0, 0.5 and 1 return the sum unchanged, so nothing is divided by zero; from 2 on,
    // 35 / 2 gives 17.5.
    for (const Case& c : {Case{35.0, 0.0, 35.0}, Case{35.0, 1.0, 35.0}, Case{35.0, 0.5, 35.0},
                          Case{35.0, 2.0, 17.5}, Case{3000.0, 3.0, 1000.0}, Case{-8.0, 4.0, -2.0},
                          Case{0.0, 0.0, 0.0}})
        EXPECT_EQ(rectangleMeanOf(c.sum, c.count), c.mean) << c.sum << " / " << c.count;
}

}  // namespace
