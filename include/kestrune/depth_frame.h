#pragma once
// One depth frame as the estimator takes it.

#include <cstdint>

#include "kestrune/export.h"

namespace kestrune {

// The frame size the estimator works on.
constexpr int frameWidth = 640;
constexpr int frameHeight = 480;

// Depths in millimetres (0 = no reading), row r at depth[r * width]; the frame is not copied
// and must stay valid during the call that takes it.
struct DepthFrame {
    const uint16_t* depth = nullptr;
    int width = frameWidth;
    int height = frameHeight;
    float focalLength = 0.0f;  // pixels, above 0; see focalLengthFromCamera
};

// The focal length of a camera with the OpenNI properties "ZPD" (zero-plane distance, mm)
// and "ZPPS" (zero-plane pixel size, mm), as the tracker derives it. A Kinect: 120, 0.1042.
KESTRUNE_API float focalLengthFromCamera(uint64_t zpd, double zpps);

}  // namespace kestrune
