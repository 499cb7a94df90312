#pragma once
// World-to-eye rigid transforms: a world point p maps to R·p + T.

#include "core/geometry.h"

struct RigidTransform {
    Matrix3f rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
    Vector3f translation{0, 0, 0};
};

// R·p + T.
Vector3f transformPoint(const RigidTransform& transform, const Vector3f& point);
// The transform that applies `inner` first, then `outer`.
RigidTransform compose(const RigidTransform& outer, const RigidTransform& inner);
RigidTransform pureTranslation(const Vector3f& t);
RigidTransform pureRotation(const Matrix3f& q);
// Rotation q about the eye point c applied after `transform`: T(+c)·Q·T(-c)·transform.
RigidTransform rotateAboutPoint(const RigidTransform& transform, const Matrix3f& q, const Vector3f& c);
