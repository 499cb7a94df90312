#include "viewer/rigid_transform.h"

Matrix3f identityMatrix() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }

Matrix3f multiply(const Matrix3f& a, const Matrix3f& b) {
    Matrix3f m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
    return m;
}

Vector3f multiply(const Matrix3f& m, const Vector3f& v) {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2],
            m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

Vector3f transformPoint(const RigidTransform& transform, const Vector3f& point) {
    const Vector3f rotated = multiply(transform.rotation, point);
    return {rotated[0] + transform.translation[0], rotated[1] + transform.translation[1],
            rotated[2] + transform.translation[2]};
}

RigidTransform compose(const RigidTransform& outer, const RigidTransform& inner) {
    RigidTransform result;
    result.rotation = multiply(outer.rotation, inner.rotation);
    result.translation = transformPoint(outer, inner.translation);
    return result;
}

RigidTransform pureTranslation(const Vector3f& t) {
    RigidTransform result;
    result.translation = t;
    return result;
}

RigidTransform pureRotation(const Matrix3f& q) {
    RigidTransform result;
    result.rotation = q;
    return result;
}

RigidTransform rotateAboutPoint(const RigidTransform& transform, const Matrix3f& q, const Vector3f& c) {
    const RigidTransform toCentre = pureTranslation({-c[0], -c[1], -c[2]});
    return compose(pureTranslation(c), compose(pureRotation(q), compose(toCentre, transform)));
}
