/*
 * Converts between rotations as another set lists them and the library's matrices and angles.
 * Incoming numbers pass through libraryRotation, can be tested with orthonormalityError and
 * determinant, and then become angles; outgoing angles become a matrix that listedRotation
 * rewrites in the set's form. Both directions share headAxes, which needs perpendicular face and
 * up axes, so checkConvention has to pass first.
 */
#include "import/pose_conventions.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr double degreesPerRadian = 180.0 / 3.14159265358979323846;

Matrix3 multiply(const Matrix3& a, const Matrix3& b) {
    Matrix3 m{};
    // The sums accumulate into m, which therefore has to start at zero.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) m[r * 3 + c] += a[r * 3 + k] * b[k * 3 + c];
    return m;
}

Matrix3 transpose(const Matrix3& a) {
    Matrix3 t{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) t[c * 3 + r] = a[r * 3 + c];
    return t;
}

std::array<double, 3> unitAxis(int axis) {
    std::array<double, 3> v{0, 0, 0};
    // axis must be ±1 to ±3, as 0 would index before the array; -3 gives (0, 0, -1).
    v[std::abs(axis) - 1] = axis > 0 ? 1.0 : -1.0;
    return v;
}

// The rotation taking the library's head axes to the other set's: the library's face (-z) to
// the set's face axis, its up (-y) to the set's up axis, x to up × face.
Matrix3 headAxes(const PoseConvention& c) {
    const std::array<double, 3> face = unitAxis(c.faceAxis), up = unitAxis(c.upAxis);
    const std::array<double, 3> x{up[1] * face[2] - up[2] * face[1], up[2] * face[0] - up[0] * face[2],
                                  up[0] * face[1] - up[1] * face[0]};
    Matrix3 a{};
    for (int r = 0; r < 3; ++r) {
        // The columns are the images of the library's x, y and z axes; y and z are negated because
        // up is -y and the face is -z. For the defaults, up × face = (0,-1,0) × (0,0,-1) =
        // (1,0,0), and the matrix is the identity. Taking x from the cross product keeps the
        // determinant at +1.
        a[r * 3 + 0] = x[r];
        a[r * 3 + 1] = -up[r];
        a[r * 3 + 2] = -face[r];
    }
    return a;
}

}  // namespace

bool parseAxis(const std::string& text, int& axis) {
    std::string t = text;
    int sign = 1;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        sign = t[0] == '-' ? -1 : 1;
        t = t.substr(1);
    }
    if (t == "x") axis = sign;
    else if (t == "y") axis = 2 * sign;
    else if (t == "z") axis = 3 * sign;
    else return false;
    return true;
}

std::string axisName(int axis) { return std::string(axis < 0 ? "-" : "+") + "xyz"[std::abs(axis) - 1]; }

bool checkConvention(const PoseConvention& c, std::string& error) {
    if (std::abs(c.faceAxis) == std::abs(c.upAxis)) {
        error = "the face axis " + axisName(c.faceAxis) + " and the up axis " + axisName(c.upAxis) +
                " must be perpendicular";
        return false;
    }
    return true;
}

Matrix3 rotationFromAngles(const std::array<double, 3>& degrees) {
    const double a = degrees[0] / degreesPerRadian, b = degrees[1] / degreesPerRadian, c = degrees[2] / degreesPerRadian;
    const Matrix3 rx{1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a)};
    const Matrix3 ry{std::cos(b), 0, std::sin(b), 0, 1, 0, -std::sin(b), 0, std::cos(b)};
    const Matrix3 rz{std::cos(c), -std::sin(c), 0, std::sin(c), std::cos(c), 0, 0, 0, 1};
    return multiply(multiply(rx, ry), rz);
}

std::array<double, 3> anglesFromRotation(const Matrix3& r) {
    // R = Rx(a)Ry(b)Rz(c): R02 = sin b, R00 = cos b cos c, R01 = -cos b sin c,
    // R12 = -sin a cos b, R22 = cos a cos b.
    const double cosB = std::hypot(r[0], r[1]);
    // cosB is a hypot and so not negative, which keeps b within ±90 degrees.
    const double b = std::atan2(r[2], cosB);
    double a, c;
    // Near ±90 degrees the four entries used here shrink to rounding noise and their quotients
    // mean nothing. In the other branch only a combined angle can be recovered: angles (30, 90,
    // 10) come back as (40, 90, 0), the same rotation.
    if (cosB > 1e-12) {
        a = std::atan2(-r[5], r[8]);
        c = std::atan2(-r[1], r[0]);
    } else {
        // With roll 0: R21 = sin a, R11 = cos a.
        a = std::atan2(r[7], r[4]);
        c = 0.0;
    }
    return {a * degreesPerRadian, b * degreesPerRadian, c * degreesPerRadian};
}

double orthonormalityError(const Matrix3& r) {
    const Matrix3 p = multiply(transpose(r), r);
    double worst = 0.0;
    for (int i = 0; i < 9; ++i) {
        const double off = std::abs(p[i] - (i % 4 == 0 ? 1.0 : 0.0));
        // The negated comparison is also true for NaN, which then becomes infinity and stays the
        // worst value, so a tolerance test cannot pass it.
        if (!(off <= worst)) worst = std::isnan(off) ? INFINITY : off;  // NaN is no rotation
    }
    return worst;
}

double determinant(const Matrix3& m) {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

Matrix3 libraryRotation(const std::array<double, 9>& listed, const PoseConvention& c) {
    Matrix3 m = listed;
    // Storage order is undone first, then direction, giving head to camera in the set's axes;
    // multiplying by headAxes on the right makes it accept library head coordinates. With both
    // flags set the two transposes cancel.
    if (c.columnMajor) m = transpose(m);
    if (c.cameraToHead) m = transpose(m);
    return multiply(m, headAxes(c));
}

std::array<double, 9> listedRotation(const Matrix3& library, const PoseConvention& c) {
    // Undoes libraryRotation step by step in reverse; headAxes is orthonormal, so its transpose is
    // its inverse.
    Matrix3 m = multiply(library, transpose(headAxes(c)));
    if (c.cameraToHead) m = transpose(m);
    if (c.columnMajor) m = transpose(m);
    return m;
}
