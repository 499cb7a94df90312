#include "record/conversion.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include <opencv2/core.hpp>

#include "acquisition/oni_recording.h"
#include "common/recording.h"
#include "record/oni_writing.h"

namespace fs = std::filesystem;

namespace {

// The virtual camera plays in real time; a run that lost a frame to a busy machine is retried.
constexpr int recordingAttempts = 3;

bool sameFrames(const std::string& oniPath, const std::vector<std::string>& frames, std::string& error) {
    OniFrameReader reader;
    if (!reader.open(oniPath, error)) return false;
    if (reader.summary().frames != frames.size()) {
        error = oniPath + ": " + std::to_string(reader.summary().frames) + " frames recorded for " +
                std::to_string(frames.size());
        return false;
    }
    cv::Mat recorded, original;
    for (const std::string& frame : frames) {
        if (!reader.next(recorded, error) || !readDepthFrame(frame, 640, 480, original, error)) return false;
        if (cv::countNonZero(recorded != original) != 0) {
            error = frame + ": recorded depth differs from the frame";
            return false;
        }
    }
    return true;
}

}  // namespace

bool recordingToOni(const std::string& dir, const std::string& oniPath, std::string& error) {
    CameraInfo camera;
    std::vector<std::string> frames;
    if (!readCameraInfo(dir, camera, error) || !listFrames(dir, frames, error)) return false;
    if (camera.width != 640 || camera.height != 480) {
        error = dir + ": frames must be 640x480";
        return false;
    }
    for (const std::string& frame : frames) {
        cv::Mat depth;
        if (!readDepthFrame(frame, 640, 480, depth, error)) return false;
    }
    setenv(depthSourceVariable, dir.c_str(), 1);
    for (int attempt = 1; attempt <= recordingAttempts; ++attempt) {
        xn::Context context;
        XnStatus status = context.Init();
        if (status != XN_STATUS_OK) {
            error = std::string("OpenNI cannot start: ") + xnGetStatusString(status);
            return false;
        }
        xn::DepthGenerator depth;
        if (!createDepthNode(context, true, depth, error)) return false;
        RecordLimit limit;
        limit.frames = static_cast<uint32_t>(frames.size());
        RecordedSpan span;
        if (!recordDepth(context, depth, oniPath, limit, span, error)) return false;
        if (span.firstId == 1 && span.consecutive) return sameFrames(oniPath, frames, error);
        error = dir + ": the virtual camera's frames came faster than they were recorded";
    }
    return false;
}

bool oniToRecording(const std::string& oniPath, const std::string& dir, std::string& note, std::string& error) {
    OniFrameReader reader;
    if (!reader.open(oniPath, error)) return false;
    const OniSummary& summary = reader.summary();
    CameraInfo camera;
    camera.fps = summary.fps > 0 && summary.fps <= 1000 ? static_cast<int>(summary.fps) : 30;
    if (summary.hasConstants && summary.zpps > 0.0) {
        camera.zpd = summary.zpd;
        camera.zpps = summary.zpps;
    } else {
        note = oniPath + " has no ZPD and ZPPS: camera.json gets the Kinect's 120 and 0.1042";
    }
    if (!writeCameraInfo(dir, camera, error)) return false;
    cv::Mat depth;
    for (uint32_t i = 0; i < summary.frames; ++i) {
        if (!reader.next(depth, error)) return false;
        if (!writeDepthFrame((fs::path(dir) / frameFileName(static_cast<int>(i))).string(), depth, error)) return false;
    }
    return true;
}
