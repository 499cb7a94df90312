// Depth frames of a recording (16-bit PNG) on arbitrary bytes.
#include <string>

#include <opencv2/core.hpp>

#include "common/recording.h"
#include "fuzz_entries.h"
#include "fuzz_support.h"

namespace {

// Sizes a frame is read at: the camera's, and a small one so small inputs reach acceptance.
constexpr int frameSizes[][2] = {{640, 480}, {16, 12}};

}  // namespace

FuzzOutcome fuzzDepthPng(const uint8_t* data, size_t size) {
    const std::string path = scratchFile(data, size);
    FuzzOutcome outcome = FuzzOutcome::Refused;
    for (const auto& frameSize : frameSizes) {
        cv::Mat depth;
        std::string error;
        if (!readDepthFrame(path, frameSize[0], frameSize[1], depth, error)) {
            FUZZ_CHECK(error.rfind(path + ": ", 0) == 0);
            FUZZ_CHECK(depth.empty());
            continue;
        }
        FUZZ_CHECK(depth.type() == CV_16UC1 && depth.cols == frameSize[0] && depth.rows == frameSize[1]);

        // An accepted frame writes and reads back pixel for pixel.
        const std::string copy = scratchDirectory() + "/frame_000000.png";
        cv::Mat again;
        FUZZ_CHECK(writeDepthFrame(copy, depth, error));
        FUZZ_CHECK(readDepthFrame(copy, frameSize[0], frameSize[1], again, error));
        FUZZ_CHECK(cv::countNonZero(depth != again) == 0);
        outcome = FuzzOutcome::Accepted;
    }
    return outcome;
}
