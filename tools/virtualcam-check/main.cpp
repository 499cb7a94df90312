// kestrune-virtualcam-check: opens the depth camera through OpenNI's C interface, as any
// OpenNI program would, and reports what it delivers, optionally against a recording.

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <XnOpenNI.h>
#include <nlohmann/json.hpp>

#include "common/recording.h"
#include "stream_summary.h"

namespace {

// Loads the whole recording into memory before OpenNI starts, so comparing frames in the capture
// loop needs no disk access. One unreadable frame fails the load, and main then exits with 1.
bool loadRecording(const std::string& dir, std::vector<cv::Mat>& frames) {
    std::vector<std::string> files;
    std::string error;
    if (!listFrames(dir, files, error)) {
        std::cerr << error << std::endl;
        return false;
    }
    for (const std::string& file : files) {
        // Declared inside the loop so that each entry gets its own pixels; push_back copies only
        // the cv::Mat header, which shares its buffer.
        cv::Mat depth;
        if (!readDepthFrame(file, 640, 480, depth, error)) {
            std::cerr << error << std::endl;
            return false;
        }
        frames.push_back(depth);
    }
    return true;
}

int fail(const char* step, XnStatus status) {
    std::cerr << step << ": " << xnGetStatusString(status) << std::endl;
    return 1;
}

// Returns the process's exit code: 0 when the frames were read and, if a recording was given,
// match it; 1 otherwise. The summary is printed even when the match fails, but not after an OpenNI
// error.
int check(int frameCount, const std::vector<cv::Mat>& recording) {
    XnContext* context = nullptr;
    XnStatus status = xnInit(&context);
    if (status != XN_STATUS_OK) return fail("xnInit", status);
    if (frameCount == 0) {
        xnContextRelease(context);
        return 0;
    }
    XnNodeHandle depth = nullptr;
    status = xnCreateDepthGenerator(context, &depth, nullptr, nullptr);
    if (status != XN_STATUS_OK) {
        xnContextRelease(context);
        return fail("xnCreateDepthGenerator", status);
    }
    int result = 0;
    XnMapOutputMode mode{640, 480, 30};
    XnUInt64 zpd = 0;
    XnDouble zpps = 0.0;
    std::vector<ReceivedFrame> frames;
    // Each step runs only if the ones before it succeeded. A failure sets `result` instead of
    // returning, which skips the capture loop and still reaches the releases below it.
    if ((status = xnSetMapOutputMode(depth, &mode)) != XN_STATUS_OK)
        result = fail("xnSetMapOutputMode", status);
    else if ((status = xnStartGeneratingAll(context)) != XN_STATUS_OK)
        result = fail("xnStartGeneratingAll", status);
    else if ((status = xnGetIntProperty(depth, "ZPD", &zpd)) != XN_STATUS_OK)
        result = fail("ZPD", status);
    else if ((status = xnGetRealProperty(depth, "ZPPS", &zpps)) != XN_STATUS_OK)
        result = fail("ZPPS", status);

    XnDepthMetaData* meta = xnAllocateDepthMetaData();
    auto start = std::chrono::steady_clock::now();
    while (result == 0 && static_cast<int>(frames.size()) < frameCount) {
        if ((status = xnWaitAndUpdateAll(context)) != XN_STATUS_OK) {
            result = fail("xnWaitAndUpdateAll", status);
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        // Time counts from the first frame, so its arrivalMs is 0 and the camera's start-up delay
        // stays out. `now` is taken before the matching, whose cost is thus not added to this
        // frame's arrival.
        if (frames.empty()) start = now;
        xnGetDepthMetaData(depth, meta);
        ReceivedFrame frame;
        frame.id = meta->pMap->pOutput->nFrameID;
        frame.timestampUs = meta->pMap->pOutput->nTimestamp;
        frame.arrivalMs = std::chrono::duration<double, std::milli>(now - start).count();
        const XnMapMetaData& map = *meta->pMap;
        // The buffer must hold 640 x 480 pixels of 2 bytes, 614,400 in total, before it is wrapped
        // below. A frame that fails is still recorded, with recordingIndex -1, and so counts as
        // unmatched.
        if (meta->pData != nullptr && map.Res.X == 640 && map.Res.Y == 480 &&
            map.pOutput->nDataSize >= 640u * 480u * sizeof(XnDepthPixel)) {
            // Wraps OpenNI's buffer without copying, so it is used only before the next update.
            // The const_cast is needed because cv::Mat takes a non-const pointer; the matching
            // only reads.
            const cv::Mat received(480, 640, CV_16UC1, const_cast<XnDepthPixel*>(meta->pData));
            frame.recordingIndex = matchRecordingFrame(received, recording);
        }
        frames.push_back(frame);
    }
    xnFreeDepthMetaData(meta);
    xnProductionNodeRelease(depth);
    xnContextRelease(context);
    if (result != 0) return result;

    nlohmann::json summary = summarizeStream(frames, recording.size());
    summary["zpd"] = zpd;
    summary["zpps"] = zpps;
    std::cout << summary.dump() << std::endl;
    return recording.empty() || streamPlaysRecording(summary) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Reads depth frames through OpenNI and reports ids, intervals and, given the "
                 "recording being played, whether every frame matches it in order."};
    int frameCount = 30;
    std::string recordingDir;
    app.add_option("--frames", frameCount, "frames to read; 0 only initialises OpenNI")->check(CLI::Range(0, 100000));
    app.add_option("--recording", recordingDir, "recording the camera should be playing")->check(CLI::ExistingDirectory);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Asking for help exits with 0 and bad arguments with 2, which keeps 1 for failures of the
        // recording, OpenNI or the stream.
        return app.exit(e) == 0 ? 0 : 2;
    }

    std::vector<cv::Mat> recording;
    if (!recordingDir.empty() && !loadRecording(recordingDir, recording)) return 1;
    return check(frameCount, recording);
}
