/*
 * Rejects frames and settings that the estimator cannot work with. Each check is one else-if
 * chain, so the first fault found sets the reason, and a valid input leaves `error` untouched.
 */
#include "api/input_checks.h"

#include <cmath>

namespace kestrune {

bool checkFrame(const DepthFrame& frame, std::string& error) {
    if (!frame.depth) {
        error = "the frame has no depth data";
    } else if (frame.width != frameWidth || frame.height != frameHeight) {
        error = "the frame is " + std::to_string(frame.width) + "x" + std::to_string(frame.height) + ", not " +
                std::to_string(frameWidth) + "x" + std::to_string(frameHeight);
    } else if (!std::isfinite(frame.focalLength) || frame.focalLength <= 0.0f) {
        // The finite test is needed besides the comparison, because NaN <= 0 is false and would
        // slip through.
        error = "the focal length must be a positive number of pixels";
    } else {
        return true;
    }
    return false;
}

bool checkSettings(const Settings& settings, std::string& error) {
    if (settings.stride < 1) {
        error = "stride must be at least 1";
    } else if (std::isnan(settings.maxVariance)) {
        // Only NaN is refused here, so an infinite or a negative limit passes.
        error = "maxVariance must be a number";
    } else if (!std::isfinite(settings.clusterRadiusRatio) || settings.clusterRadiusRatio <= 0.0f) {
        error = "clusterRadiusRatio must be a positive number";
    } else if (!std::isfinite(settings.refineRadiusRatio) || settings.refineRadiusRatio <= 0.0f) {
        error = "refineRadiusRatio must be a positive number";
    } else if (settings.maxDistance <= 0) {
        // Valid depths satisfy 0 < z < maxDistance, a range that is empty at 0.
        error = "maxDistance must be above 0 mm, or no depth is valid";
    } else if (settings.threads < 0 || settings.threads > maxThreads) {
        error = "threads must be 0 (all cores) to " + std::to_string(maxThreads);
    } else {
        return true;
    }
    return false;
}

}  // namespace kestrune
