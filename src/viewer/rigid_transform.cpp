/*
 * Applies, builds and chains rigid transforms. The functions return new values and leave their
 * arguments unchanged, and a turn about a point is composed from the simpler ones.
 */
#include "viewer/rigid_transform.h"

Vector3f transformPoint(const RigidTransform& transform, const Vector3f& point) {
    const Vector3f rotated = multiply(transform.rotation, point);
    return {rotated[0] + transform.translation[0], rotated[1] + transform.translation[1],
            rotated[2] + transform.translation[2]};
}

RigidTransform compose(const RigidTransform& outer, const RigidTransform& inner) {
    RigidTransform result;
    result.rotation = multiply(outer.rotation, inner.rotation);
    // Ro·(Ri·p + Ti) + To shows that the inner translation passes through the whole outer
    // transform.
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
    // Applied from the inside out: c goes to the origin, q turns, c goes back, so c itself stays
    // fixed.
    return compose(pureTranslation(c), compose(pureRotation(q), compose(toCentre, transform)));
}
