/*
 * Converts a pose, a centre followed by three angles in degrees, into a point in front of the face
 * and then into a unit vector. The publication stores the point; the export and the detections
 * pass it to unitDirection.
 */
#include "service/publication_math.h"

#include <cmath>

Matrix3f eulerToMatrix(float a, float b, float c) {
    const float ca = std::cos(a), sa = std::sin(a);
    const float cb = std::cos(b), sb = std::sin(b);
    const float cc = std::cos(c), sc = std::sin(c);
    // Stored row by row, so the third column is at indices 2, 5 and 8.
    return {cb * cc,
            -cb * sc,
            sb,
            ca * sc + sa * sb * cc,
            ca * cc - sa * sb * sc,
            -sa * cb,
            sa * sc - ca * sb * cc,
            sa * cc + ca * sb * sc,
            ca * cb};
}

// With all angles zero the direction is (0, 0, -1), so a centre at (0, 0, 1000) gives the point
// (0, 0, 850).
Vector3f directionPoint(const HeadPose& pose) {
    const float a = static_cast<float>(pose[3] * degreesToRadians);
    const float b = static_cast<float>(pose[4] * degreesToRadians);
    const float c = static_cast<float>(pose[5] * degreesToRadians);
    const Matrix3f m = eulerToMatrix(a, b, c);
    // M·(0, 0, -1) is the negated third column.
    const float d[3] = {-m[2], -m[5], -m[8]};
    return {pose[0] + directionLength * d[0], pose[1] + directionLength * d[1], pose[2] + directionLength * d[2]};
}

bool unitDirection(const Vector3f& centre, const Vector3f& point, std::array<double, 3>& unit) {
    const double dx = static_cast<double>(point[0]) - static_cast<double>(centre[0]);
    const double dy = static_cast<double>(point[1]) - static_cast<double>(centre[1]);
    const double dz = static_cast<double>(point[2]) - static_cast<double>(centre[2]);
    const double length = std::sqrt((dx * dx + dy * dy) + dz * dz);
    // Dividing by zero would yield NaN; `unit` is left untouched here.
    if (length == 0.0) return false;
    unit = {dx / length, dy / length, dz / length};
    return true;
}
