#pragma once
// Writing .oni files through OpenNI's recorder from a depth node of a context.

#include <cstdint>
#include <optional>
#include <string>

#include <XnCppWrapper.h>

struct RecordLimit {
    std::optional<uint32_t> frames;  // stop after this many frames
    std::optional<double> seconds;   // or after this long
};

// Records the frames `depth` delivers into `path` until the limit. False with a reason on any
// OpenNI failure.
bool recordDepth(xn::Context& context, xn::DepthGenerator& depth, const std::string& path, const RecordLimit& limit,
                 std::string& error);

// A recorder of `depth` into `path` (16zP, lossless). False with a reason.
bool startRecorder(xn::Context& context, xn::ProductionNode& depth, const std::string& path, xn::Recorder& recorder,
                   std::string& error);

// A depth node of `context` at 640x480, 30 fps: whatever OpenNI offers, or the virtual camera
// only when `virtualCamera` is set.
bool createDepthNode(xn::Context& context, bool virtualCamera, xn::DepthGenerator& depth, std::string& error);
