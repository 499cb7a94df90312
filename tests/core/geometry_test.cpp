/*
 * Checks the matrix and vector products with small whole numbers, which floats hold exactly, so
 * plain equality is enough.
 */
#include <gtest/gtest.h>

#include "core/geometry.h"

namespace {

const Matrix3f sample{1, 2, 3, 4, 5, 6, 7, 8, 10};

TEST(Geometry, IdentityLeavesMatricesAndVectorsAsTheyAre) {
    EXPECT_EQ(multiply(identityMatrix(), sample), sample);
    EXPECT_EQ(multiply(sample, identityMatrix()), sample);
    const Vector3f v{-3.5f, 0.25f, 900.0f};
    EXPECT_EQ(multiply(identityMatrix(), v), v);
}

TEST(Geometry, MultipliesRowByColumn) {
    const Matrix3f b{0, 1, 0, -1, 0, 0, 0, 0, 2};  // a quarter turn about z, z doubled
    // The first entry is 1*0 + 2*(-1) + 3*0 = -2. Swapping the operands gives 4 there, so a
    // reversed order is caught.
    EXPECT_EQ(multiply(sample, b), (Matrix3f{-2, 1, 6, -5, 4, 12, -8, 7, 20}));
    EXPECT_EQ(multiply(b, sample), (Matrix3f{4, 5, 6, -1, -2, -3, 14, 16, 20}));
    EXPECT_EQ(multiply(sample, Vector3f{1, -1, 2}), (Vector3f{5, 11, 19}));
}

}  // namespace
