#pragma once
// A recording opened for playback: its camera constants and its frame files, decoded on demand.

#include <cstddef>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/recording.h"

enum class SourceFault {
    none,
    missing,     // no such directory, no camera.json, or no frame files
    unreadable,  // camera.json or the first frame cannot be read, or the frames are not 640 x 480
};

constexpr int playbackWidth = 640;
constexpr int playbackHeight = 480;

class RecordingSource {
public:
    // Opens the recording in `dir` and decodes its first frame as a check. On failure
    // returns the kind of fault and a message naming the file in `error`.
    SourceFault open(const std::string& dir, std::string& error);

    const CameraInfo& camera() const { return camera_; }
    size_t frameCount() const { return frames_.size(); }

    // Decodes frame `index` (0-based, below frameCount()) into a 640 x 480 CV_16UC1 matrix.
    bool readFrame(size_t index, cv::Mat& depth, std::string& error) const;

private:
    CameraInfo camera_;
    std::vector<std::string> frames_;
};
