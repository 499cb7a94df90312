#pragma once
// The arithmetic that turns a head pose into what Java receives.

#include <array>

#include "estimation/head_pose.h"

using Matrix3 = std::array<float, 9>;  // row-major
using Point3 = std::array<float, 3>;

// pi/180 rounded to single precision, applied in double precision.
constexpr double degreesToRadians = 0.01745329238474369;
// Distance from a head centre to its direction point, mm.
constexpr float directionLength = 150.0f;

// Rx(a)·Ry(b)·Rz(c), angles in radians.
Matrix3 eulerToMatrix(float a, float b, float c);

// The point 150 mm from the pose's centre along the face direction M·(0,0,-1).
Point3 directionPoint(const HeadPose& pose);

// Unit vector from the centre to the direction point, in double precision.
// Returns false when the two points coincide.
bool unitDirection(const Point3& centre, const Point3& point, std::array<double, 3>& unit);
