/*
 * Judges a captured stream by comparing each frame with the one before it. matchRecordingFrame
 * supplies the recordingIndex of each frame during capture, summarizeStream turns the collected
 * frames into JSON, and streamPlaysRecording reads its verdict from that JSON alone, so the key
 * names must agree between the two.
 */
#include "stream_summary.h"

#include <algorithm>

namespace {

nlohmann::json spread(const std::vector<double>& values) {
    if (values.empty()) return nullptr;
    double sum = 0.0;
    for (double v : values) sum += v;
    return {{"mean", sum / static_cast<double>(values.size())},
            {"min", *std::min_element(values.begin(), values.end())},
            {"max", *std::max_element(values.begin(), values.end())}};
}

}  // namespace

int matchRecordingFrame(const cv::Mat& depth, const std::vector<cv::Mat>& recording) {
    for (size_t i = 0; i < recording.size(); ++i) {
        const cv::Mat& frame = recording[i];
        // Size and type are checked first because cv::norm throws when they differ. Of several
        // identical recording frames, the lowest index is returned.
        if (frame.size() == depth.size() && frame.type() == depth.type() && cv::norm(frame, depth, cv::NORM_INF) == 0.0)
            return static_cast<int>(i);
    }
    return -1;
}

nlohmann::json summarizeStream(const std::vector<ReceivedFrame>& frames, size_t recordingFrames) {
    std::vector<double> arrivals, stamps;
    size_t matched = 0, skipped = 0;
    bool idsGrow = true, inOrder = recordingFrames > 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const ReceivedFrame& f = frames[i];
        if (f.recordingIndex >= 0) ++matched;
        if (i == 0) {
            inOrder = inOrder && f.recordingIndex >= 0;
            continue;
        }
        const ReceivedFrame& p = frames[i - 1];
        if (f.id <= p.id) {
            idsGrow = false;
            inOrder = false;
            continue;
        }
        skipped += f.id - p.id - 1;
        arrivals.push_back(f.arrivalMs - p.arrivalMs);
        // Converted before subtracting, so a timestamp that runs backwards gives a negative step
        // instead of wrapping around.
        stamps.push_back(static_cast<double>(f.timestampUs) - static_cast<double>(p.timestampUs));
        if (recordingFrames > 0) {
            // In a recording of 10 frames, index 8 at id 5 followed by id 8 expects (8 + 3) % 10 =
            // 1. If the previous frame matched nothing, this value is meaningless and the next
            // line rejects it.
            const size_t expected = (static_cast<size_t>(p.recordingIndex) + (f.id - p.id)) % recordingFrames;
            inOrder = inOrder && p.recordingIndex >= 0 && f.recordingIndex == static_cast<int>(expected);
        }
    }
    nlohmann::json summary = {{"frames", frames.size()},
                              {"ids_grow", idsGrow},
                              {"skipped_ids", skipped},
                              {"interval_ms", spread(arrivals)},
                              {"timestamp_step_us", spread(stamps)}};
    if (recordingFrames > 0) {
        summary["matched"] = matched;
        summary["in_order"] = inOrder;
        summary["first_index"] = frames.empty() ? -1 : frames.front().recordingIndex;
    }
    return summary;
}

bool streamPlaysRecording(const nlohmann::json& summary) {
    // Without a recording the summary has no "matched" key, so the default of -1 makes the result
    // false.
    return summary.value("frames", 0) > 0 && summary.value("ids_grow", false) &&
           summary.value("matched", -1) == summary.value("frames", 0) && summary.value("in_order", false);
}
