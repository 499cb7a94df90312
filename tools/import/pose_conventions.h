#pragma once
// Head rotations of other labelled sets and the library's angles: Rx(a)·Ry(b)·Rz(c) in degrees,
// the face along R·(0,0,-1), the head's up along R·(0,-1,0).

#include <array>
#include <string>

using Matrix3 = std::array<double, 9>;  // row-major

// How another set writes a head's rotation.
struct PoseConvention {
    bool columnMajor = false;   // the nine numbers list the columns one after the other
    bool cameraToHead = false;  // the matrix maps camera coordinates into the head's
    int faceAxis = -3;          // the head axis the face points along: ±1 x, ±2 y, ±3 z
    int upAxis = -2;            // the head axis pointing to the top of the head
};

// "+x", "-x", "x", ... "-z" as ±1..±3; false for anything else.
bool parseAxis(const std::string& text, int& axis);
std::string axisName(int axis);
// False with a reason when the face and up axes are not perpendicular.
bool checkConvention(const PoseConvention& convention, std::string& error);

Matrix3 rotationFromAngles(const std::array<double, 3>& degrees);
// The angles of a rotation; at ±90° yaw, where pitch and roll share one freedom, roll is 0.
std::array<double, 3> anglesFromRotation(const Matrix3& r);

// The largest entry of |RᵀR − I|, and the determinant.
double orthonormalityError(const Matrix3& r);
double determinant(const Matrix3& r);

// The nine numbers as the convention lists them <-> the library's rotation.
Matrix3 libraryRotation(const std::array<double, 9>& listed, const PoseConvention& convention);
std::array<double, 9> listedRotation(const Matrix3& library, const PoseConvention& convention);
