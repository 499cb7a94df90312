// The other sets' rotation conventions and the library's angles.

#include <cmath>

#include <gtest/gtest.h>

#include "import/pose_conventions.h"

namespace {

// Poses across the range, and next to the ±90° yaw where pitch and roll share one freedom.
const std::array<double, 3> poses[] = {
    {0, 0, 0},          {20, -35, 10},     {-60, 75, -40},  {45, 10, 170},     {-170, -5, 120},
    {10, 89.9, -20},    {-30, -89.99, 15}, {5, 89.999, 60}, {70, -89.9999, -80}, {0.001, 0.002, -0.003}};

// Axes are coded 1, 2, 3 for x, y, z, with the sign as direction. Six face axes with four
// perpendicular up axes, times two orders and two directions, make 96 conventions.
std::vector<PoseConvention> everyConvention() {
    std::vector<PoseConvention> all;
    for (bool columnMajor : {false, true})
        for (bool cameraToHead : {false, true})
            for (int face : {1, -1, 2, -2, 3, -3})
                for (int up : {1, -1, 2, -2, 3, -3})
                    if (std::abs(face) != std::abs(up)) all.push_back({columnMajor, cameraToHead, face, up});
    return all;
}

double largestDifference(const Matrix3& a, const Matrix3& b) {
    double d = 0;
    for (int i = 0; i < 9; ++i) d = std::fmax(d, std::abs(a[i] - b[i]));
    return d;
}

// Multiplies a row-major matrix by a column vector: r[0] to r[2] are the first row.
std::array<double, 3> apply(const Matrix3& r, const std::array<double, 3>& v) {
    return {r[0] * v[0] + r[1] * v[1] + r[2] * v[2], r[3] * v[0] + r[4] * v[1] + r[5] * v[2],
            r[6] * v[0] + r[7] * v[1] + r[8] * v[2]};
}

TEST(PoseConventions, AnglesComposeAsRxRyRz) {
    // Pitch 90 turns the face (0,0,-1) to (0,1,0): downwards in the camera's y-down frame.
    const auto face = apply(rotationFromAngles({90, 0, 0}), {0, 0, -1});
    EXPECT_NEAR(face[0], 0, 1e-12);
    EXPECT_NEAR(face[1], 1, 1e-12);
    EXPECT_NEAR(face[2], 0, 1e-12);
    // Yaw 90 turns it to (-1,0,0); roll leaves it alone.
    const auto turned = apply(rotationFromAngles({0, 90, 0}), {0, 0, -1});
    EXPECT_NEAR(turned[0], -1, 1e-12);
    const auto rolled = apply(rotationFromAngles({0, 0, 50}), {0, 0, -1});
    EXPECT_NEAR(rolled[2], -1, 1e-12);
    // The order: Rx(a)·Ry(b)·Rz(c) is not Rz·Ry·Rx.
    const Matrix3 r = rotationFromAngles({30, 40, 50});
    // In Rx·Ry·Rz the top right entry is sin(b) alone, about 0.643 here. The reverse order would
    // give about 0.741, so this one entry settles the order.
    EXPECT_NEAR(r[2], std::sin(40 * M_PI / 180), 1e-12);
}

TEST(PoseConventions, EveryConventionRoundTripsTheAngles) {
    for (const PoseConvention& c : everyConvention())
        for (const auto& angles : poses) {
            // Writes the rotation as the other set would list it, then reads it back. Angles can
            // be compared directly because the poses keep yaw inside ±90°; a yaw b and 180 - b can
            // describe the same rotation.
            const auto listed = listedRotation(rotationFromAngles(angles), c);
            const auto back = anglesFromRotation(libraryRotation(listed, c));
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(back[k], angles[k], 1e-4)
                    << "angle " << k << " of " << angles[0] << "," << angles[1] << "," << angles[2] << " order "
                    << c.columnMajor << " direction " << c.cameraToHead << " face " << axisName(c.faceAxis)
                    << " up " << axisName(c.upAxis);
        }
}

// At yaw 90 the matrix depends on pitch + roll, here 25 - 35 = -10, and at -90 on pitch - roll,
// here 60. The original pair cannot be recovered, so roll is set to 0 and the rebuilt matrix is
// compared instead of the angles.
TEST(PoseConventions, AtNinetyDegreesYawTheRotationSurvivesWithRollZero) {
    for (double yaw : {90.0, -90.0}) {
        const Matrix3 r = rotationFromAngles({25, yaw, -35});
        const auto angles = anglesFromRotation(r);
        EXPECT_NEAR(angles[1], yaw, 1e-6);
        EXPECT_EQ(angles[2], 0.0);
        EXPECT_LT(largestDifference(rotationFromAngles(angles), r), 1e-9);
    }
}

TEST(PoseConventions, TheSetsFaceAxisBecomesTheLibrarysFace) {
    // A head turned by the set's own identity matrix faces along the set's face axis.
    const std::array<double, 9> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (const PoseConvention& c : everyConvention()) {
        const Matrix3 r = libraryRotation(identity, c);
        // In the library's head frame the face points along -z and up along -y.
        const auto face = apply(r, {0, 0, -1}), up = apply(r, {0, -1, 0});
        for (int k = 0; k < 3; ++k) {
            // The expected vector is the signed unit axis: a face axis of -2 must give (0, -1, 0).
            EXPECT_NEAR(face[k], std::abs(c.faceAxis) == k + 1 ? (c.faceAxis > 0 ? 1 : -1) : 0, 1e-12);
            EXPECT_NEAR(up[k], std::abs(c.upAxis) == k + 1 ? (c.upAxis > 0 ? 1 : -1) : 0, 1e-12);
        }
        // Face and up fix two axes; a determinant of +1 shows that the third completes a rotation
        // and not a mirror image.
        EXPECT_NEAR(determinant(r), 1.0, 1e-12);
    }
}

TEST(PoseConventions, RowAndColumnOrderAndDirectionTransposeTheMatrix) {
    const Matrix3 r = rotationFromAngles({10, 20, 30});
    // The transpose of r, written out by swapping entries 1 and 3, 2 and 6, and 5 and 7.
    const Matrix3 t{r[0], r[3], r[6], r[1], r[4], r[7], r[2], r[5], r[8]};
    // Order and direction are tested separately because each transposes the matrix, and two
    // transposes cancel out.
    PoseConvention rows, columns, inverse;
    columns.columnMajor = true;
    inverse.cameraToHead = true;
    EXPECT_EQ(listedRotation(r, rows), r);
    EXPECT_LT(largestDifference(listedRotation(r, columns), t), 1e-15);
    EXPECT_LT(largestDifference(listedRotation(r, inverse), t), 1e-15);
}

TEST(PoseConventions, OrthonormalityAndReflections) {
    const Matrix3 r = rotationFromAngles({10, 20, 30});
    EXPECT_LT(orthonormalityError(r), 1e-15);
    Matrix3 scaled = r;
    for (double& v : scaled) v *= 1.01;
    // Scaling by 1.01 makes the squared row length 1.0201, hence an error of 0.0201.
    EXPECT_NEAR(orthonormalityError(scaled), 0.0201, 1e-6);
    Matrix3 reflected = r;
    // With one row negated the rows are still perpendicular unit vectors, so the orthonormality
    // check passes and the determinant is needed as well.
    for (int k = 0; k < 3; ++k) reflected[k] = -reflected[k];
    EXPECT_LT(orthonormalityError(reflected), 1e-15);
    EXPECT_NEAR(determinant(reflected), -1.0, 1e-12);
    Matrix3 broken = r;
    broken[4] = NAN;
    // Comparisons with NaN are false, so a limit must be tested as "not <= limit". A test for ">
    // limit" would let a NaN error through.
    EXPECT_FALSE(orthonormalityError(broken) <= 1.0);
}

TEST(PoseConventions, AxesParseAndMustBePerpendicular) {
    const std::pair<const char*, int> good[] = {{"x", 1}, {"+x", 1}, {"-x", -1}, {"y", 2}, {"-y", -2}, {"+z", 3}, {"-z", -3}};
    for (const auto& [text, expected] : good) {
        int axis = 0;
        EXPECT_TRUE(parseAxis(text, axis)) << text;
        EXPECT_EQ(axis, expected) << text;
        // axisName puts a sign before the letter, also for "x", so the sign is dropped and the
        // letter compared with the last character of the input.
        EXPECT_EQ(axisName(axis).substr(1), std::string(text).substr(std::string(text).size() - 1));
    }
    for (const char* bad : {"", "+", "w", "xx", "--x", "1"}) {
        int axis = 0;
        EXPECT_FALSE(parseAxis(bad, axis)) << bad;
    }
    std::string error;
    // The codes 3 and -3 differ but lie on the same line, so the check must ignore the sign.
    EXPECT_FALSE(checkConvention({false, false, 3, -3}, error));
    EXPECT_EQ(error, "the face axis +z and the up axis -z must be perpendicular");
    EXPECT_TRUE(checkConvention({false, false, 3, 1}, error));
}

}  // namespace
