/*
 * Turns a move between two normalised positions into a rotation matrix. Both points are lifted
 * onto the trackball surface; their cross product gives the axis and their distance the angle.
 */
#include "viewer/trackball_math.h"

#include <algorithm>
#include <cmath>

float sphereDepth(float r, float x, float y) {
    const float d = std::sqrt(x * x + y * y);
    // Both surfaces have height r/sqrt(2) at d = r/sqrt(2), so they join without a step, and for
    // positive r the division below never meets d = 0.
    if (r * 0.7071067811865476f > d) return std::sqrt(r * r - d * d);
    const float t = r / 1.4142135623730951f;
    return t * t / d;
}

Matrix3f axisAngleToMatrix(const Vector3f& axis, float angle) {
    const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (length == 0.0f) return identityMatrix();
    const float x = axis[0] / length, y = axis[1] / length, z = axis[2] / length;
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    return {t * x * x + c,     t * x * y - s * z, t * x * z + s * y,
            t * x * y + s * z, t * y * y + c,     t * y * z - s * x,
            t * x * z - s * y, t * y * z + s * x, t * z * z + c};
}

Matrix3f trackballRotation(float px, float py, float qx, float qy) {
    if (px == qx && py == qy) return identityMatrix();
    const Vector3f p{px, py, sphereDepth(1.0f, px, py)};
    const Vector3f q{qx, qy, sphereDepth(1.0f, qx, qy)};
    const Vector3f axis{p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
    const float dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
    // On the unit sphere a chord is 2·sin(angle/2). Points on the outer sheet can lie more than 2
    // apart, and the clamp keeps asin in its domain.
    const float h = std::clamp(std::sqrt(dx * dx + dy * dy + dz * dz) / 2.0f, -1.0f, 1.0f);
    return axisAngleToMatrix(axis, 2.0f * std::asin(h));
}
