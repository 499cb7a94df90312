/*
 * Checks the trackball arithmetic from the bottom up: the depth of a point on the virtual ball,
 * the matrix for an axis and angle, and the rotation for a pointer move between two points. Points
 * use window coordinates in which the edges lie at -1 and 1, and matrices hold nine floats row by
 * row. Cases that must give the identity use a tolerance of zero.
 */
#include "viewer/trackball_math.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

constexpr float pi = 3.14159265f;

void expectMatrixNear(const Matrix3f& actual, const Matrix3f& expected, float tolerance) {
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "entry " << i;
}

void expectVectorNear(const Vector3f& actual, const Vector3f& expected, float tolerance) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

// With d the distance of (x, y) from the middle, the depth is sqrt(r^2 - d^2) up to d = r / sqrt2
// and r^2 / (2d) beyond. For r = 2 at (3, 4), d is 5 and the depth 4 / 10 = 0.4.
struct DepthCase {
    float r, x, y, expected;
};

TEST(SphereDepth, SphereInsideAndSheetOutside) {
    const DepthCase cases[] = {
        {1.0f, 0.0f, 0.0f, 1.0f},                        // pole
        {1.0f, 1.0f, 0.0f, 0.5f},                        // sheet: (1/sqrt2)^2 / 1
        {1.0f, 0.0f, 0.6f, 0.8f},                        // sphere: sqrt(1 - 0.36)
        {1.0f, 0.3f, 0.4f, std::sqrt(0.75f)},            // d = 0.5 on the sphere
        {2.0f, 3.0f, 4.0f, 2.0f / 5.0f},                 // sheet: (2/sqrt2)^2 / 5
        {1.0f, -1.0f, -1.0f, 0.5f / std::sqrt(2.0f)},    // corner of the window
    };
    for (const DepthCase& c : cases)
        EXPECT_NEAR(sphereDepth(c.r, c.x, c.y), c.expected, 1e-6f) << c.r << " " << c.x << " " << c.y;
}

TEST(SphereDepth, BothFormulasMeetWhereTheSheetBegins) {
    // Here both formulas give 0.7071 and both fall with slope -1, so a step of 1e-4 changes the
    // depth by about 1e-4, within the tolerance.
    const float d = 1.0f / std::sqrt(2.0f);
    EXPECT_NEAR(sphereDepth(1.0f, d, 0.0f), sphereDepth(1.0f, d - 1e-4f, 0.0f), 2e-4f);
    EXPECT_NEAR(sphereDepth(1.0f, d, 0.0f), sphereDepth(1.0f, d + 1e-4f, 0.0f), 2e-4f);
}

TEST(AxisAngleToMatrix, ZeroAxisGivesIdentity) {
    // A zero axis has no direction, and dividing by its length would fill the matrix with NaN.
    expectMatrixNear(axisAngleToMatrix({0, 0, 0}, 1.0f), identityMatrix(), 0.0f);
}

struct RotationCase {
    Vector3f axis;
    float angle;
    Vector3f input, expected;
};

TEST(AxisAngleToMatrix, TurnsVectorsRightHandedAboutTheNormalisedAxis) {
    const RotationCase cases[] = {
        {{0, 0, 1}, pi / 2, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, 5}, pi / 2, {1, 0, 0}, {0, 1, 0}},   // axis length does not matter
        {{1, 0, 0}, pi / 2, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, pi / 2, {0, 0, 1}, {1, 0, 0}},
        {{1, 0, 0}, pi, {0, 1, 0}, {0, -1, 0}},
        {{1, 1, 1}, 2 * pi / 3, {1, 0, 0}, {0, 1, 0}},  // cycles the axes
        {{0, 0, 1}, -pi / 2, {1, 0, 0}, {0, -1, 0}},
    };
    for (const RotationCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "axis " << c.axis[0] << "," << c.axis[1] << "," << c.axis[2]
                                        << " angle " << c.angle);
        expectVectorNear(multiply(axisAngleToMatrix(c.axis, c.angle), c.input), c.expected, 1e-6f);
    }
}

TEST(TrackballRotation, IdenticalPointsGiveExactIdentity) {
    expectMatrixNear(trackballRotation(0.3f, -0.2f, 0.3f, -0.2f), identityMatrix(), 0.0f);
}

TEST(TrackballRotation, HorizontalMoveTurnsAboutEyeYOnly) {
    const Matrix3f m = trackballRotation(-0.5f, 0.0f, 0.5f, 0.0f);
    // Entry 4 maps y to itself, and entries 1, 3, 5 and 7 mix y with x and z. One and zeros there
    // mean a turn about y alone.
    EXPECT_FLOAT_EQ(m[4], 1.0f);
    for (int i : {1, 3, 5, 7}) EXPECT_NEAR(m[i], 0.0f, 1e-7f) << "entry " << i;
    // Moving right carries the near surface (+z, towards the eye) to the right.
    EXPECT_GT(multiply(m, Vector3f{0, 0, 1})[0], 0.0f);
}

TEST(TrackballRotation, VerticalMoveUpCarriesTheNearSurfaceUp) {
    const Matrix3f m = trackballRotation(0.0f, -0.3f, 0.0f, 0.3f);
    // Entry 0 at 1 means the x axis stays in place, as a turn about x requires.
    EXPECT_FLOAT_EQ(m[0], 1.0f);
    EXPECT_GT(multiply(m, Vector3f{0, 0, 1})[1], 0.0f);
}

TEST(TrackballRotation, CarriesTheTrackballPointOfPToThatOfQ) {
    const float px = 0.1f, py = 0.2f, qx = 0.3f, qy = -0.1f;
    // Both points lie on the sphere part, with d about 0.22 and 0.32, so both vectors have length
    // 1. Points on the sheet can differ in length, and then no rotation could carry one onto the
    // other.
    const Vector3f p{px, py, sphereDepth(1, px, py)}, q{qx, qy, sphereDepth(1, qx, qy)};
    expectVectorNear(multiply(trackballRotation(px, py, qx, qy), p), q, 1e-5f);
}

TEST(TrackballRotation, OppositeCornersStayARotation) {
    // The ball points are about 2.83 apart, more than the diameter of 2, so an arc sine of half
    // that distance would be NaN unless limited.
    const Matrix3f m = trackballRotation(-1.0f, -1.0f, 1.0f, 1.0f);
    for (float v : m) EXPECT_TRUE(std::isfinite(v));
    // The second factor is the transpose of m. A product equal to the identity shows that the rows
    // have length 1 and are perpendicular.
    expectMatrixNear(multiply(m, Matrix3f{m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]}), identityMatrix(),
                     1e-5f);
}

}  // namespace
