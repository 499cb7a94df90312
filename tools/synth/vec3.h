/*
 * Gives the vectors and rotations as plain values with free operators and no shared state. A
 * Rotation is built about one axis, combined with others by multiplication, and then applied with
 * rotate or undone with rotateBack.
 */
#pragma once
// A small double-precision 3-vector for the renderer's geometry (mm).

#include <algorithm>
#include <cmath>

constexpr double pi = 3.14159265358979323846;

struct Vec3 {
    double x = 0.0, y = 0.0, z = 0.0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(double s, Vec3 a) { return a * s; }
// Divides component by component, so a zero component in b gives an infinity or NaN.
inline Vec3 operator/(Vec3 a, Vec3 b) { return {a.x / b.x, a.y / b.y, a.z / b.z}; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double length(Vec3 a) { return std::sqrt(dot(a, a)); }
// The vector must not be zero: its length would be 0 and the result NaN.
inline Vec3 normalized(Vec3 a) { return a * (1.0 / length(a)); }

// Row-major 3x3 rotation.
struct Rotation {
    double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

inline Vec3 rotate(const Rotation& r, Vec3 v) {
    return {r.m[0] * v.x + r.m[1] * v.y + r.m[2] * v.z, r.m[3] * v.x + r.m[4] * v.y + r.m[5] * v.z,
            r.m[6] * v.x + r.m[7] * v.y + r.m[8] * v.z};
}
// The transpose is the inverse only while r is a pure rotation, without scale or shear.
inline Vec3 rotateBack(const Rotation& r, Vec3 v) {  // transpose
    return {r.m[0] * v.x + r.m[3] * v.y + r.m[6] * v.z, r.m[1] * v.x + r.m[4] * v.y + r.m[7] * v.z,
            r.m[2] * v.x + r.m[5] * v.y + r.m[8] * v.z};
}

// A positive angle turns +y towards +z.
inline Rotation rotationAboutX(double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    return {{1, 0, 0, 0, c, -s, 0, s, c}};
}
// A positive angle turns +z towards +x.
inline Rotation rotationAboutY(double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    return {{c, 0, s, 0, 1, 0, -s, 0, c}};
}
// A positive angle turns +x towards +y.
inline Rotation rotationAboutZ(double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    return {{c, -s, 0, s, c, 0, 0, 0, 1}};
}
// The right-hand factor acts first: rotate(a * b, v) equals rotate(a, rotate(b, v)) up to
// rounding.
inline Rotation operator*(const Rotation& a, const Rotation& b) {
    Rotation r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[3 * i + j] = a.m[3 * i] * b.m[j] + a.m[3 * i + 1] * b.m[3 + j] + a.m[3 * i + 2] * b.m[6 + j];
    return r;
}
