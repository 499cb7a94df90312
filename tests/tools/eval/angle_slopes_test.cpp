// Slopes of estimated against labelled angles, as kestrune-eval reports them.

#include <cmath>

#include <gtest/gtest.h>

#include "eval/angle_slopes.h"

namespace {

TEST(LeastSquaresSlope, FitsLinesAndRefusesFlatOrTinySamples) {
    struct Case {
        const char* name;
        std::vector<double> x, y;
        double slope;  // NaN: no slope
    };
    const double none = std::nan("");
    const std::vector<Case> cases = {
        {"identity", {-30, 0, 30}, {-30, 0, 30}, 1.0},
        {"gain and offset", {-20, -10, 0, 10, 20}, {-5, -2.5, 0, 2.5, 5}, 0.25},
        {"offset only", {-20, 0, 20}, {45, 45, 45}, 0.0},
        {"noisy", {-2, -1, 0, 1, 2}, {-3.9, -2.1, 0.2, 1.8, 4.0}, 1.97},
        {"one point", {5}, {5}, none},
        {"no spread", {7, 7, 7, 7}, {1, 2, 3, 4}, none},
        {"spread below a degree", {0, 0.5, 1}, {0, 5, 10}, none},
    };
    for (const Case& c : cases) {
        const double s = leastSquaresSlope(c.x, c.y);
        if (std::isnan(c.slope)) {
            EXPECT_TRUE(std::isnan(s)) << c.name;
        } else {
            EXPECT_NEAR(s, c.slope, 1e-9) << c.name;
        }
    }
}

// A roll sweep read as half a roll and a third of it as yaw; pitch never varied.
TEST(AngleSlopes, ReportsGainAndLeakPerLabelledAngle) {
    AngleSlopes slopes;
    for (float roll = -30; roll <= 30; roll += 10) {
        const LabelledHead head{{0, 0, 1000}, {0, 0, roll}};
        slopes.addFrame({{5, 0, 1010, 40.0f, roll / 3, roll / 2}}, {head});
        slopes.addFrame({{500, 0, 1000, 0, 0, 0}}, {head});  // too far from the head: not counted
    }
    ASSERT_EQ(slopes.labelled[2].size(), 7u);
    const nlohmann::json s = slopes.summary();
    EXPECT_TRUE(s["pitch"].is_null());
    EXPECT_TRUE(s["yaw"].is_null());
    EXPECT_NEAR(s["roll"]["roll"].get<double>(), 0.5, 1e-6);
    EXPECT_NEAR(s["roll"]["yaw"].get<double>(), 1.0 / 3, 1e-6);
    EXPECT_NEAR(s["roll"]["pitch"].get<double>(), 0.0, 1e-9);
}

}  // namespace
