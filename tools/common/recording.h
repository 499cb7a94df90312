#pragma once
// Recordings on disk: frame_NNNNNN.png (16-bit depth, mm), camera.json, optional poses.jsonl.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "estimation/head_pose.h"

struct CameraInfo {
    int width = 640;
    int height = 480;
    int fps = 30;
    uint64_t zpd = 120;     // the camera's "ZPD" property, mm
    double zpps = 0.1042;   // the camera's "ZPPS" property, mm
};

// Focal length in pixels, as the tracker derives it from the camera's properties (which hold
// twice ZPPS as the pixel size).
float focalLengthOf(const CameraInfo& camera);

struct LabelledHead {
    std::array<float, 3> centre{};  // mm, sensor coordinates
    std::array<float, 3> angles{};  // degrees, Rx(a)·Ry(b)·Rz(c)
};

// How far a pose is from frontal: the largest of |angle k| / range[k] over the ranges above 0,
// at most 1. The full range, pitch 60, yaw 75 and roll 40 degrees, is what kestrune-synth draws
// poses in by default.
constexpr std::array<double, 3> fullPoseRange{60.0, 75.0, 40.0};
double poseExtremeness(const std::array<float, 3>& angles, const std::array<double, 3>& range);

struct FrameLabels {
    int frame = 0;
    std::vector<LabelledHead> heads;
};

// Parses camera.json text. On failure returns false with a reason in `error`.
bool parseCameraInfo(const std::string& text, CameraInfo& info, std::string& error);
// Reads DIR/camera.json.
bool readCameraInfo(const std::string& dir, CameraInfo& info, std::string& error);
bool writeCameraInfo(const std::string& dir, const CameraInfo& info, std::string& error);

// The frame files of a recording in frame order; empty with `error` set when there are none.
bool listFrames(const std::string& dir, std::vector<std::string>& frames, std::string& error);

// Reads a 16-bit single-channel PNG of exactly width x height into `depth` (CV_16UC1).
bool readDepthFrame(const std::string& path, int width, int height, cv::Mat& depth, std::string& error);
bool writeDepthFrame(const std::string& path, const cv::Mat& depth, std::string& error);

// Parses poses.jsonl text (one object per line). On failure returns false naming the line.
bool parsePoses(const std::string& text, std::vector<FrameLabels>& labels, std::string& error);
bool readPoses(const std::string& dir, std::vector<FrameLabels>& labels, std::string& error);
bool readPosesFile(const std::string& path, std::vector<FrameLabels>& labels, std::string& error);
std::string posesLine(const FrameLabels& labels);

// A recording with its labels: one FrameLabels per frame, in frame order.
struct LabelledRecording {
    CameraInfo camera;
    std::vector<std::string> frames;
    std::vector<FrameLabels> labels;
};

// Reads DIR's camera.json, frames and poses.jsonl. Refuses a recording whose poses.jsonl does
// not have one line per frame or whose frames are not 640 x 480.
bool readLabelledRecording(const std::string& dir, LabelledRecording& recording, std::string& error);

std::string frameFileName(int index);  // "frame_000042.png"

// Writes `text` to `path` as it is; false with "<path>: cannot write" in `error`.
bool writeTextFile(const std::string& path, const std::string& text, std::string& error);
