#include "viewer/cylinder_orientation.h"

#include <cmath>

CylinderOrientation cylinderOrientation(const Vector3f& from, const Vector3f& to) {
    float dx = to[0] - from[0], dy = to[1] - from[1], dz = to[2] - from[2];
    if (dz == 0.0f) dz = 0.0001f;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    float angle = std::acos(dz / length) * 57.295780181884766f;
    if (dz < 0.0f) angle = -angle;
    const Vector3f axis{-dy * dz, dx * dz, 0.0f};
    // Along the z axis the axis vanishes: +z needs no turn, -z a half turn about any normal of z.
    if (axis[0] == 0.0f && axis[1] == 0.0f) return {length, dz < 0.0f ? 180.0f : 0.0f, {1.0f, 0.0f, 0.0f}};
    return {length, angle, axis};
}
