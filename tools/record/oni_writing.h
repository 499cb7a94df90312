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

// Records `depth` (generating or not) into `path` until the limit; the frames recorded in
// `recorded` and their first and last frame ids. False with a reason on any OpenNI failure.
struct RecordedSpan {
    uint32_t frames = 0;
    uint32_t firstId = 0, lastId = 0;
    bool consecutive = true;  // every frame id one above the one before
};
bool recordDepth(xn::Context& context, xn::DepthGenerator& depth, const std::string& path, const RecordLimit& limit,
                 RecordedSpan& span, std::string& error);

// A depth node of `context` at 640x480, 30 fps: whatever OpenNI offers, or the virtual camera
// only when `virtualCamera` is set.
bool createDepthNode(xn::Context& context, bool virtualCamera, xn::DepthGenerator& depth, std::string& error);
