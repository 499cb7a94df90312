#pragma once
// The labelled frames the evaluator runs on: a recording directory with its poses.jsonl, or an
// .oni file with the poses.jsonl beside it or one named on the command line.

#include <string>
#include <vector>

#include "common/recording.h"
#include "estimate/frame_inputs.h"

struct EvalInput {
    CameraInfo camera;
    std::vector<FrameInput> frames;
    std::vector<FrameLabels> labels;  // one per frame
    std::string note;                 // said when an .oni file had no camera constants
};

// `poses` empty takes the recording's own poses.jsonl. Refuses labels that do not have one
// line per frame.
bool readEvalInput(const std::string& recording, const std::string& poses, EvalInput& input, std::string& error);
