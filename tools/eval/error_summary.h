#pragma once
// Accumulates per-frame results of an evaluation into the summary the tool prints.

#include <vector>

#include <nlohmann/json.hpp>

#include "eval/head_matching.h"

struct Distribution {
    double mean = 0, median = 0, p90 = 0;
};

// Mean, median and 90th percentile (linear interpolation between order statistics).
// Requires a non-empty sample.
Distribution describe(std::vector<double> values);

// The same as {"mean", "median", "p90"}; nulls for an empty sample.
nlohmann::json describeJson(const std::vector<double>& values);

struct EvaluationTotals {
    int frames = 0;
    int heads = 0;
    int found = 0;
    int falseDetections = 0;
    int framesAllFound = 0;
    double estimationMs = 0;
    std::vector<double> centre, direction, pitch, yaw, roll;

    // Adds one frame: its estimates, its labelled heads and the estimator's time.
    void addFrame(const std::vector<HeadPose>& estimates, const std::vector<LabelledHead>& heads, double ms);
    nlohmann::json summary() const;
};
