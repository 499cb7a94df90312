/*
 * Checks the turn that lays a cylinder, built along local +z, onto a segment between two points.
 * The returned axis, angle in degrees and length are put through the trackball's own matrix code,
 * and the turned tip must land on the segment's end. Directions along z and coinciding end points
 * are included because they leave no obvious axis.
 */
#include "viewer/cylinder_orientation.h"

#include <cmath>

#include <gtest/gtest.h>

#include "viewer/trackball_math.h"

namespace {

struct SegmentCase {
    const char* name;
    Vector3f from, to;
};

TEST(CylinderOrientation, TurnsLocalZOntoTheSegment) {
    const SegmentCase cases[] = {
        {"facing the camera", {0, 0, 1000}, {0, 0, 850}},
        {"facing away", {0, 0, 1000}, {0, 0, 1150}},
        {"turned left", {0, 0, 1000}, {-150, 0, 1000}},
        {"turned down", {10, 20, 1000}, {10, 170, 1000}},
        {"oblique towards the camera", {0, 0, 1000}, {60, -40, 870}},
        {"oblique away", {0, 0, 1000}, {-60, 40, 1130}},
        {"almost along -z", {0, 0, 1000}, {0.001f, 0, 850}},
    };
    for (const SegmentCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CylinderOrientation turn = cylinderOrientation(c.from, c.to);
        const Vector3f d{c.to[0] - c.from[0], c.to[1] - c.from[1], c.to[2] - c.from[2]};
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        EXPECT_NEAR(turn.length, length, 1e-3f);
        // A zero axis defines no rotation, so it must not come back even for segments parallel to
        // z.
        EXPECT_GT(std::abs(turn.axis[0]) + std::abs(turn.axis[1]) + std::abs(turn.axis[2]), 0.0f);
        const Matrix3f rotation = axisAngleToMatrix(turn.axis, turn.angleDegrees * 3.14159265f / 180.0f);
        // Turning (0, 0, length) must give the difference of the end points, which checks axis,
        // angle and length together.
        const Vector3f tip = multiply(rotation, Vector3f{0, 0, turn.length});
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(tip[i], d[i], 0.05f) << "component " << i;
    }
}

TEST(CylinderOrientation, ZeroDepthStepIsTakenAsATinyOne) {
    const CylinderOrientation turn = cylinderOrientation({0, 0, 1000}, {0, 0, 1000});
    EXPECT_FLOAT_EQ(turn.length, 0.0001f);
    EXPECT_FLOAT_EQ(turn.angleDegrees, 0.0f);
}

}  // namespace
