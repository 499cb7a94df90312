/*
 * Converts between recording directories and .oni files. Towards .oni, the frames are pushed one
 * at a time through a mock depth node into a recorder, and the finished file is read back and
 * compared pixel by pixel. The other way, a frame reader supplies the depth images and camera
 * constants that are written out as a directory. Each step stops at the first failure, returning
 * false with the reason in error.
 */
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

bool failed(std::string& error, const std::string& what, XnStatus status) {
    error = what + ": " + xnGetStatusString(status);
    return false;
}

bool sameFrames(const std::string& oniPath, const std::vector<std::string>& frames, std::string& error) {
    OniFrameReader reader;
    if (!reader.open(oniPath, error)) return false;
    // Equal counts are settled first, because the loop below reads one recorded frame per original
    // and would not notice extra ones at the end.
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
    // Set before the context and the virtual camera's node are created, replacing any earlier
    // value. It stays set for the rest of the process.
    setenv(depthSourceVariable, dir.c_str(), 1);
    xn::Context context;
    XnStatus status = context.Init();
    if (status != XN_STATUS_OK) return failed(error, "OpenNI cannot start", status);
    // OpenNI 1.5 records a mock node only when it is based on a real one; the virtual camera's
    // node gives it its modes and is never started. The frames go in one by one, at their pace.
    xn::DepthGenerator virtualCamera;
    if (!createDepthNode(context, true, virtualCamera, error)) return false;
    xn::MockDepthGenerator mock;
    status = mock.CreateBasedOn(virtualCamera, "Depth1");
    if (status != XN_STATUS_OK) return failed(error, "no mock depth node", status);
    // The constants go onto the mock node before it is handed to the recorder.
    if ((status = mock.SetIntProperty("ZPD", camera.zpd)) != XN_STATUS_OK ||
        (status = mock.SetRealProperty("ZPPS", camera.zpps)) != XN_STATUS_OK)
        return failed(error, "cannot set the camera constants", status);
    xn::Recorder recorder;
    if (!startRecorder(context, mock, oniPath, recorder, error)) return false;
    cv::Mat depth;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (!readDepthFrame(frames[i], 640, 480, depth, error)) return false;
        // SetData takes one block of memory, so a depth image with gaps between its rows is first
        // copied into a contiguous one.
        if (!depth.isContinuous()) depth = depth.clone();
        // Microseconds, computed from the index instead of summed so that rounding does not build
        // up: at 30 fps, frames 1, 2 and 3 get 33333, 66666 and 100000. The rate must not be zero.
        const XnUInt64 timestamp = i * 1000000ull / static_cast<XnUInt64>(camera.fps);
        // Frame numbers start at 1. The size is in bytes, two per pixel: 640 * 480 * 2 = 614400.
        status = mock.SetData(static_cast<XnUInt32>(i + 1), timestamp, static_cast<XnUInt32>(depth.total() * 2),
                              depth.ptr<XnDepthPixel>());
        // Record stores the data the mock holds at that moment, so each SetData needs its own
        // call.
        if (status == XN_STATUS_OK) status = recorder.Record();
        if (status != XN_STATUS_OK) return failed(error, frames[i], status);
    }
    // Has to happen before the comparison, which opens the same file for reading.
    recorder.Release();  // closes the file
    return sameFrames(oniPath, frames, error);
}

bool oniToRecording(const std::string& oniPath, const std::string& dir, std::string& note, std::string& error) {
    OniFrameReader reader;
    if (!reader.open(oniPath, error)) return false;
    const OniSummary& summary = reader.summary();
    CameraInfo camera;
    // A rate of zero or less, or above 1000, is replaced by 30.
    camera.fps = summary.fps > 0 && summary.fps <= 1000 ? static_cast<int>(summary.fps) : 30;
    // Both constants are taken together or not at all. Otherwise the defaults of CameraInfo stay
    // and the note reports it, without making the conversion fail.
    if (summary.hasConstants && summary.zpps > 0.0) {
        camera.zpd = summary.zpd;
        camera.zpps = summary.zpps;
    } else {
        note = oniPath + " has no ZPD and ZPPS: camera.json gets the Kinect's 120 and 0.1042";
    }
    if (!writeCameraInfo(dir, camera, error)) return false;
    cv::Mat depth;
    // Files are numbered from 0 in reading order. A failure midway leaves the earlier files in the
    // directory, and the caller decides what becomes of them.
    for (uint32_t i = 0; i < summary.frames; ++i) {
        if (!reader.next(depth, error)) return false;
        if (!writeDepthFrame((fs::path(dir) / frameFileName(static_cast<int>(i))).string(), depth, error)) return false;
    }
    return true;
}
