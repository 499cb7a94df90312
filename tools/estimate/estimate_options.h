#pragma once
// The estimate tool's flags and how they become tracking parameters and camera constants.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/tracker_params.h"
#include "estimation/pose_estimator.h"

namespace CLI {
class App;
}

struct EstimateOptions {
    std::string config;                 // --config FILE
    std::string forest;                 // --forest PREFIX
    std::optional<int> trees;           // --trees N
    std::optional<int> stride;
    std::optional<float> maxVariance;
    std::optional<float> clusterRatio;
    std::optional<float> refineRatio;
    std::optional<int> maxDistance;
    std::optional<int> headThreshold;
    std::optional<unsigned long long> zpd;  // camera "ZPD", mm
    std::optional<double> zpps;             // camera "ZPPS", mm
    int threads = 0;                        // 0 = all cores
    std::vector<std::string> inputs;        // PNG frames or recording directories
};

// The tracking parameters of the run: the configuration file (its summary printed on
// `summary`) or --forest/--trees, then the overrides. The stride is made usable.
bool resolveTrackerParams(const EstimateOptions& options, std::ostream& summary, TrackerParams& params,
                          std::string& error);

// Declares the flags the estimate and eval tools share: --config or --forest with --trees,
// the tracking overrides, and --threads.
void addTrackingOptions(CLI::App& app, EstimateOptions& options);

// Parses the command line and checks that a forest was given. Returns false when the tool
// should end now, with `exitCode` 0 (help) or 2 (usage error; CLI11 printed why).
bool parseToolCommandLine(CLI::App& app, int argc, char** argv, const EstimateOptions& options, int& exitCode);

// Loads the forest with the library's progress lines on standard error, so that standard
// output holds the tool's results only.
bool loadForestQuietly(PoseEstimator& estimator, const TrackerParams& params);
