#pragma once
// The small geometry types of every layer: single-precision 3-vectors and row-major 3x3 matrices.

#include <array>

using Matrix3f = std::array<float, 9>;  // row-major
using Vector3f = std::array<float, 3>;

Matrix3f identityMatrix();
Matrix3f multiply(const Matrix3f& a, const Matrix3f& b);
Vector3f multiply(const Matrix3f& m, const Vector3f& v);
