/*
 * Checks that rigid transforms compose, map points and rotate about a pivot as the camera relies
 * on. Sample transforms are built from an axis, an angle and a translation, and results are
 * compared by where they send a point, not by their matrices.
 */
#include "viewer/rigid_transform.h"

#include <gtest/gtest.h>

#include "viewer/trackball_math.h"

namespace {

void expectVectorNear(const Vector3f& actual, const Vector3f& expected, float tolerance) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

// Maps p to R p + t: the rotation is applied first, then the translation.
RigidTransform sampleTransform(const Vector3f& axis, float angle, const Vector3f& t) {
    RigidTransform transform = pureRotation(axisAngleToMatrix(axis, angle));
    transform.translation = t;
    return transform;
}

TEST(RigidTransform, ComposeAppliesInnerFirst) {
    const RigidTransform a = sampleTransform({0, 0, 1}, 1.5707964f, {10, 0, 0});
    const RigidTransform b = sampleTransform({1, 0, 0}, 0.3f, {0, 5, -7});
    const Vector3f p{1, 2, 3};
    expectVectorNear(transformPoint(compose(a, b), p), transformPoint(a, transformPoint(b, p)), 1e-5f);
    // The other order differs, so the test sees a swapped composition.
    const Vector3f swapped = transformPoint(compose(b, a), p), expected = transformPoint(a, transformPoint(b, p));
    EXPECT_GT(std::abs(swapped[0] - expected[0]) + std::abs(swapped[1] - expected[1]), 1.0f);
}

TEST(RigidTransform, PureTransformsMapAsNamed) {
    // No tolerance is needed, because sums of such small whole numbers are exact in float.
    expectVectorNear(transformPoint(pureTranslation({1, 2, 3}), {4, 5, 6}), {5, 7, 9}, 0.0f);
    expectVectorNear(transformPoint(pureRotation(axisAngleToMatrix({0, 0, 1}, 1.5707964f)), {2, 0, 0}), {0, 2, 0}, 1e-6f);
}

TEST(RigidTransform, RotationAboutAPointKeepsThatPointInPlace) {
    const RigidTransform start = sampleTransform({0, 1, 0}, 0.4f, {3, -2, -900});
    const Vector3f world{50, -20, 1100};
    // The pivot is given in the coordinates that `start` maps to, so the world point is mapped
    // first; after the turn it must still land on c.
    const Vector3f c = transformPoint(start, world);
    const RigidTransform turned = rotateAboutPoint(start, axisAngleToMatrix({1, 1, 0}, 0.7f), c);
    expectVectorNear(transformPoint(turned, world), c, 1e-3f);
}

}  // namespace
