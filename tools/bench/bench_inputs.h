#pragma once
// What the benchmarks run on: a forest (the bundled one, or a generated random one) and
// point clouds of typical scenes (rendered by kestrune-synth when it is built, else
// procedural ones).

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "core/tracker_params.h"
#include "estimation/pose_estimator.h"

struct BenchScene {
    std::string name;              // one-head, three-heads, empty-room, full-foreground
    std::vector<cv::Mat> clouds;   // CV_32FC3, 480 x 640
    std::vector<cv::Mat> depths;   // the depth maps they came from (CV_16UC1)
    float focalLength = 0.0f;
};

struct BenchInputs {
    TrackerParams params;          // forest prefix, tree count, max distance, ...
    std::string forestSource;      // what the forest is
    std::string sceneSource;       // where the frames came from
    PoseEstimator estimator;
    std::vector<BenchScene> scenes;
};

// Builds everything once; `toolDir` is where the benchmark binary lives (kestrune-synth
// is looked for there). Returns false with a reason.
bool prepareBenchInputs(const std::string& toolDir, BenchInputs& inputs, std::string& error);

// Removes the generated forest and frames.
void removeBenchScratch();

// CPU model, core count and compiler, one line each.
std::vector<std::string> machineDescription();
