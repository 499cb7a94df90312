#pragma once
// What the estimator finds in one frame.

#include <array>
#include <cstddef>
#include <vector>

namespace kestrune {

struct Head {
    std::array<float, 3> centre{};      // mm, camera coordinates (X right, Y down, Z away)
    std::array<float, 3> angles{};      // degrees about x (pitch), y (yaw), z (roll): Rx·Ry·Rz
    std::array<double, 3> direction{};  // unit vector the face points to, R·(0,0,-1)
    bool hasDirection = false;          // false when the direction could not be normalised
    std::size_t votes = 0;              // votes in the head's cluster
};

struct FrameEstimate {
    std::vector<Head> heads;  // in the order the estimator found them
    std::size_t votes = 0;    // votes cast in the whole frame
};

}  // namespace kestrune
