#pragma once
// The arithmetic that turns a head pose into what Java receives.

#include <array>

#include "core/geometry.h"
#include "estimation/head_pose.h"

// pi/180 rounded to single precision, applied in double precision.
constexpr double degreesToRadians = 0.01745329238474369;
// Distance from a head centre to its direction point, mm.
constexpr float directionLength = 150.0f;

// Rx(a)·Ry(b)·Rz(c), angles in radians.
Matrix3f eulerToMatrix(float a, float b, float c);

// The point 150 mm from the pose's centre along the face direction M·(0,0,-1).
Vector3f directionPoint(const HeadPose& pose);

// Unit vector from the centre to the direction point, in double precision.
// Returns false when the two points coincide.
bool unitDirection(const Vector3f& centre, const Vector3f& point, std::array<double, 3>& unit);
