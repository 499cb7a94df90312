#pragma once
// The frames the estimate tool runs on: PNG files named directly, every frame of a
// recording directory, or every frame of an .oni file, each with the camera constants that
// apply to it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/oni_recording.h"
#include "common/recording.h"

struct FrameInput {
    std::string path;  // the PNG file, or the .oni file
    CameraInfo camera;
    int input = 0;     // which of the inputs the frame comes from
    int position = 0;  // the frame's place within that input
    int oniFrame = -1;  // the frame's index in the .oni file, -1 for a PNG file
    OniSummary oni;     // what the .oni file holds
};

// Recordings take their camera.json, .oni files their recorded constants (or the Kinect's,
// said in `notes`); explicit --zpd/--zpps override them.
bool collectFrames(const std::vector<std::string>& inputs, std::optional<unsigned long long> zpd,
                   std::optional<double> zpps, std::vector<FrameInput>& frames, std::vector<std::string>& notes,
                   std::string& error);

// The camera constants of a checked .oni file; `note` set when it had none.
CameraInfo oniCamera(const std::string& path, const OniSummary& summary, std::string& note);

// Reads the frames of collectFrames in order, opening each .oni file once.
class FrameReader {
public:
    bool read(const FrameInput& frame, cv::Mat& depth, std::string& error);
    // The frame's name in the output: the PNG path, or FILE.oni#N.
    static std::string name(const FrameInput& frame);

private:
    std::unique_ptr<OniFrameReader> oni_;
};
