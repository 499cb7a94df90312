#pragma once
// The checks a frame and its settings pass before the estimator runs on them.

#include <string>

#include "kestrune/depth_frame.h"
#include "kestrune/settings.h"

namespace kestrune {

// Most worker threads a run may ask for; the estimator's per-thread state grows with the count.
constexpr int maxThreads = 1024;

// On a fault returns false with a one-line reason.
bool checkFrame(const DepthFrame& frame, std::string& error);
bool checkSettings(const Settings& settings, std::string& error);

}  // namespace kestrune
