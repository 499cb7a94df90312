#pragma once
// The frames the estimate tool runs on: PNG files named directly, or every frame of a
// recording directory, each with the camera constants that apply to it.

#include <optional>
#include <string>
#include <vector>

#include "common/recording.h"

struct FrameInput {
    std::string path;
    CameraInfo camera;
    int input = 0;     // which of the inputs the frame comes from
    int position = 0;  // the frame's place within that input
};

// Recordings take their camera.json; explicit --zpd/--zpps override it.
bool collectFrames(const std::vector<std::string>& inputs, std::optional<unsigned long long> zpd,
                   std::optional<double> zpps, std::vector<FrameInput>& frames, std::string& error);
