#pragma once
// What a depth stream delivered, judged against the recording it should be playing.

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

struct ReceivedFrame {
    uint32_t id = 0;
    uint64_t timestampUs = 0;
    double arrivalMs = 0.0;  // wall clock since the first frame arrived
    int recordingIndex = -1; // the recording frame it equals pixel for pixel, -1 for none
};

// The index of the frame in `recording` equal to `depth`, or -1.
int matchRecordingFrame(const cv::Mat& depth, const std::vector<cv::Mat>& recording);

// Frames are in order when ids grow and every frame is the recording frame that follows the
// previous one by the id step, looping over `recordingFrames` (0 when nothing to compare).
nlohmann::json summarizeStream(const std::vector<ReceivedFrame>& frames, size_t recordingFrames);

// True when the summary shows every frame matched and in order.
bool streamPlaysRecording(const nlohmann::json& summary);
