#pragma once
// The virtual-trackball arithmetic of the viewer camera, single precision.

#include "viewer/rigid_transform.h"

// Height of (x, y) on a trackball of radius r: the sphere inside r/sqrt(2), a hyperbolic sheet outside.
float sphereDepth(float r, float x, float y);
// Rotation by `angle` radians about `axis`; the identity for a zero axis.
Matrix3f axisAngleToMatrix(const Vector3f& axis, float angle);
// Rotation that carries normalised point p to q on the unit trackball.
Matrix3f trackballRotation(float px, float py, float qx, float qy);
