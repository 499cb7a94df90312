#pragma once
// How estimated angles follow the labelled ones: least-squares slopes of every estimated angle
// against every labelled angle over the found heads. A slope of 1 on the diagonal and 0 off it
// is a faithful estimator; a sweep of one angle shows its gain and its leak into the others.

#include <array>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/recording.h"
#include "estimation/head_pose.h"

// Slope of y against x by least squares; NaN with fewer than two points or when x spreads
// less than `minSpread` (standard deviation, the unit of x).
double leastSquaresSlope(const std::vector<double>& x, const std::vector<double>& y, double minSpread = 1.0);

struct AngleSlopes {
    std::array<std::vector<double>, 3> labelled, estimated;  // pitch, yaw, roll of the matched heads, degrees

    // Adds the heads matched as kestrune-eval matches them.
    void addFrame(const std::vector<HeadPose>& estimates, const std::vector<LabelledHead>& heads);
    // slope[i][j]: estimated angle j against labelled angle i; NaN where angle i did not vary.
    std::array<std::array<double, 3>, 3> slopes() const;
    // {"pitch": {"pitch": s, "yaw": s, "roll": s}, "yaw": {...}, "roll": {...}}, keyed by the
    // labelled angle first; null where it did not vary.
    nlohmann::json summary() const;
};
