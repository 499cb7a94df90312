/*
 * Checks the geometry behind published poses: Euler angles to a rotation matrix, a pose to a point
 * 150 mm in front of the face, and two points to a unit vector. The last test chains the final two
 * steps.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "service/publication_math.h"

namespace {

float distance(const Vector3f& a, const Vector3f& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Three different non-zero angles make a wrong factor order, sign or transposed layout show up in
// the elements.
TEST(EulerToMatrix, IsRxRyRzRowMajor) {
    const float a = 0.3f, b = -0.7f, c = 1.1f;
    const Matrix3f m = eulerToMatrix(a, b, c);
    // Rx(a) * Ry(b) * Rz(c) multiplied out in double.
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
                 sc = std::sin(c);
    const double rx[3][3] = {{1, 0, 0}, {0, ca, -sa}, {0, sa, ca}};
    const double ry[3][3] = {{cb, 0, sb}, {0, 1, 0}, {-sb, 0, cb}};
    const double rz[3][3] = {{cc, -sc, 0}, {sc, cc, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double v = 0;
            // Element (i, j) of the triple product sums over both inner indices; 3 * i + j is its
            // place in row-major order.
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l) v += rx[i][k] * ry[k][l] * rz[l][j];
            EXPECT_NEAR(m[3 * i + j], v, 1e-6) << i << "," << j;
        }
}

struct DirectionCase {
    const char* name;
    HeadPose pose;
    Vector3f expected;
};

void PrintTo(const DirectionCase& c, std::ostream* os) { *os << c.name; }

class DirectionPoint : public testing::TestWithParam<DirectionCase> {};

TEST_P(DirectionPoint, Lies150mmAlongTheFace) {
    const Vector3f p = directionPoint(GetParam().pose);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], GetParam().expected[k], 1e-3) << k;
    // Checks the length separately from the coordinates, again from the pose's own centre.
    EXPECT_NEAR(distance(p, {GetParam().pose[0], GetParam().pose[1], GetParam().pose[2]}), 150.0f, 1e-3);
}

// An unrotated face looks along -z, so depth 1000 becomes 850. Yaw 90 turns that to -x, giving 10
// - 150 = -140; pitch then rotates about the very axis the vector lies on, so 35 degrees changes
// nothing. Pitch 90 alone turns it to +y, giving 20 + 150 = 170.
INSTANTIATE_TEST_SUITE_P(
    Poses, DirectionPoint,
    testing::Values(DirectionCase{"Frontal", {10, 20, 1000, 0, 0, 0}, {10, 20, 850}},
                    DirectionCase{"YawNinety", {10, 20, 1000, 0, 90, 0}, {-140, 20, 1000}},
                    DirectionCase{"YawNinetyAnyPitch", {10, 20, 1000, 35, 90, 0}, {-140, 20, 1000}},
                    DirectionCase{"PitchNinety", {10, 20, 1000, 90, 0, 0}, {10, 170, 1000}},
                    DirectionCase{"RollOnly", {10, 20, 1000, 0, 0, 73}, {10, 20, 850}}),
    [](const testing::TestParamInfo<DirectionCase>& info) { return std::string(info.param.name); });

TEST(DirectionPoint, FrontalIsExactAndRollNeverMatters) {
    const Vector3f p = directionPoint({10, 20, 1000, 0, 0, 0});
    EXPECT_EQ(p, (Vector3f{10, 20, 850}));
    // Roll turns about the facing axis itself, so the results must be equal to the last bit, not
    // just close.
    for (float roll : {-170.0f, -3.0f, 45.0f, 120.0f})
        EXPECT_EQ(directionPoint({1, 2, 900, 12, -34, roll}), directionPoint({1, 2, 900, 12, -34, 0}));
}

// From z = 3 to z = -147 the offset is -150, which normalises to -1; the offset (3, 4, 0) has
// length 5 and gives 0.6 and 0.8. Equal points have no direction, so the call returns false and
// the output keeps its previous value.
TEST(UnitDirection, NormalisesInDoubleAndRefusesZeroLength) {
    std::array<double, 3> unit{};
    ASSERT_TRUE(unitDirection({1, 2, 3}, {1, 2, -147}, unit));
    EXPECT_EQ(unit, (std::array<double, 3>{0, 0, -1}));
    ASSERT_TRUE(unitDirection({0, 0, 0}, {3, 4, 0}, unit));
    EXPECT_EQ(unit, (std::array<double, 3>{0.6, 0.8, 0}));
    const std::array<double, 3> before = unit;
    EXPECT_FALSE(unitDirection({5, 5, 5}, {5, 5, 5}, unit));
    EXPECT_EQ(unit, before);
    const HeadPose pose{-40, 30, 1200, 17, -25, 8};
    ASSERT_TRUE(unitDirection({pose[0], pose[1], pose[2]}, directionPoint(pose), unit));
    EXPECT_NEAR(std::sqrt(unit[0] * unit[0] + unit[1] * unit[1] + unit[2] * unit[2]), 1.0, 1e-12);
}

}  // namespace
