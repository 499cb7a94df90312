/*
 * Checks that a recording directory can be played and then serves its depth frames by index.
 * open() must succeed before readFrame() has anything to deliver; readFrame() decodes from the
 * file on each call and keeps nothing, so a caller wanting speed has to cache.
 */
#include "recording_source.h"

#include <filesystem>

namespace fs = std::filesystem;

SourceFault RecordingSource::open(const std::string& dir, std::string& error) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        error = dir + ": no such recording directory";
        return SourceFault::missing;
    }
    if (!fs::exists(fs::path(dir) / "camera.json", ec)) {
        error = dir + ": no camera.json";
        return SourceFault::missing;
    }
    CameraInfo camera;
    if (!readCameraInfo(dir, camera, error)) return SourceFault::unreadable;
    if (camera.width != playbackWidth || camera.height != playbackHeight) {
        error = dir + ": frames of " + std::to_string(camera.width) + "x" + std::to_string(camera.height) +
                " pixels, the virtual camera plays 640x480 only";
        return SourceFault::unreadable;
    }
    std::vector<std::string> frames;
    if (!listFrames(dir, frames, error)) return SourceFault::missing;

    // The members are set after the checks above, so a failure up to here leaves an earlier
    // recording in place. They must be set before the trial decode, because readFrame() looks the
    // file up in frames_.
    camera_ = camera;
    frames_ = std::move(frames);
    cv::Mat first;
    if (!readFrame(0, first, error)) {
        frames_.clear();
        return SourceFault::unreadable;
    }
    return SourceFault::none;
}

bool RecordingSource::readFrame(size_t index, cv::Mat& depth, std::string& error) const {
    if (index >= frames_.size()) {
        error = "frame " + std::to_string(index) + " is past the end of the recording";
        return false;
    }
    cv::Mat decoded;
    if (!readDepthFrame(frames_[index], playbackWidth, playbackHeight, decoded, error)) return false;
    // A continuous matrix has no gaps between rows, so its data can be read as one plain array of
    // pixels.
    if (!decoded.isContinuous()) decoded = decoded.clone();
    depth = decoded;
    return true;
}
