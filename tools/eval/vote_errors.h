#pragma once
// Angle errors of single votes, before clustering averages them: what one patch tells of the pose.

#include <vector>

#include <nlohmann/json.hpp>

#include "common/recording.h"
#include "estimation/head_pose.h"

struct VoteErrors {
    double radius = 150.0;  // mm: a vote counts for the labelled head whose centre is nearest, if this near
    std::vector<double> pitch, yaw, roll;  // absolute angle differences, degrees

    void addFrame(const std::vector<Vote>& votes, const std::vector<LabelledHead>& heads);
    // {"votes": n, "pitch": {mean, median, p90}, "yaw": ..., "roll": ...}
    nlohmann::json summary() const;
};
