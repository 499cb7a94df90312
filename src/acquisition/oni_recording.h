#pragma once
// OpenNI .oni recordings played through OpenNI's own player. OpenNI's player can crash on a
// damaged file, so every file is first played through once in a child process; only a file
// that played there to its end, frame for frame, is opened in this process.

#include <cstdint>
#include <string>

#include <XnCppWrapper.h>
#include <opencv2/core.hpp>

// The environment variable that names the tracker's recorded depth source.
constexpr const char* depthSourceVariable = "KESTRUNE_DEPTH_SOURCE";

// True for a path ending in ".oni" (any case) that is not a directory.
bool isOniFile(const std::string& path);

// What a checked recording holds.
struct OniSummary {
    uint32_t frames = 0;  // depth frames
    uint32_t width = 0, height = 0, fps = 0;
    bool hasConstants = false;  // "ZPD" and "ZPPS" recorded
    uint64_t zpd = 0;           // mm
    double zpps = 0.0;          // mm, the property's value
};

// Plays `path` to its end in a child process. False with a one-line reason (naming the file)
// when OpenNI refuses or crashes on it, it has no depth node, its depth frames are not
// 640 x 480, or fewer frames play than it declares.
bool checkOniFile(const std::string& path, OniSummary& summary, std::string& reason);

// Opens a checked recording on `context`: its player (looping or not) and its depth node.
// False with a reason when OpenNI refuses it.
bool openOniPlayback(xn::Context& context, const std::string& path, bool repeat, xn::Player& player,
                     xn::DepthGenerator& depth, std::string& reason);

// The recorded "ZPD" and "ZPPS" of a depth node; false when either is missing.
bool recordedConstants(xn::DepthGenerator& depth, uint64_t& zpd, double& zpps);

// Reads a checked recording's depth frames in order, as fast as they decode.
class OniFrameReader {
public:
    // Checks and opens `path`. False with a reason naming the file.
    bool open(const std::string& path, std::string& reason);
    // Opens `path` that checkOniFile accepted with `summary`.
    bool openChecked(const std::string& path, const OniSummary& summary, std::string& reason);
    const OniSummary& summary() const { return summary_; }
    // The next 640 x 480 CV_16UC1 frame (a copy); false at the end or on a failure (reason set).
    bool next(cv::Mat& depth, std::string& reason);

private:
    std::string path_;
    OniSummary summary_;
    xn::Context context_;
    xn::Player player_;
    xn::DepthGenerator depth_;
    uint32_t read_ = 0;
};
