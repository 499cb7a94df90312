/*
 * Small 3x3 matrix helpers on flat row-major arrays: the element at row r and column c sits at r *
 * 3 + c, so row 1, column 2 is element 5.
 */
#include "core/geometry.h"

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
