/*
 * Moves a world-to-eye transform in response to mouse and wheel input, and derives the depth
 * range, aspect and OpenGL matrix from the camera. beginDrag records the mode, the start position
 * and the pivot; each drag call then applies only the step since the previous position. Pan and
 * zoom scale with the radius, so they move nothing until frameSphere has set one.
 */
#include "viewer/trackball_camera.h"

#include <algorithm>
#include <cmath>

#include "viewer/trackball_math.h"

void beginDrag(TrackballCamera& camera, int32_t x, int32_t y, DragMode mode) {
    // Pan and zoom shift the centre in eye space without updating this copy, so it is refreshed
    // before a rotation can use it.
    camera.centreInEye = transformPoint(camera.transform, camera.centre);
    camera.lastX = x;
    camera.lastY = y;
    camera.mode = mode;
}

void drag(TrackballCamera& camera, int32_t x, int32_t y) {
    if (camera.mode == DragMode::None) return;
    if (camera.mode == DragMode::Rotate)
        rotate(camera, x, y);
    else
        pan(camera, x, y);
    camera.lastX = x;
    camera.lastY = y;
}

static float normalised(int32_t position, int32_t extent) {
    // Maps 0..extent to -1..1, so 480 of 640 gives 0.5; a mouse dragged outside the window is held
    // at the edge.
    return std::clamp(2.0f * static_cast<float>(position) / static_cast<float>(extent) - 1.0f, -1.0f, 1.0f);
}

void rotate(TrackballCamera& camera, int32_t x, int32_t y) {
    const int32_t width = camera.viewport[2], height = camera.viewport[3];
    // No area to normalise against; the division would turn the transform into NaN.
    if (width <= 0 || height <= 0) return;
    const Matrix3f q = trackballRotation(normalised(camera.lastX, width), normalised(camera.lastY, height),
                                         normalised(x, width), normalised(y, height));
    camera.transform = rotateAboutPoint(camera.transform, q, camera.centreInEye);
}

void pan(TrackballCamera& camera, int32_t x, int32_t y) {
    // At a radius of 500 mm one pixel moves the scene 1 mm.
    const float s = camera.radius / 500.0f;
    camera.transform.translation[0] += static_cast<float>(x - camera.lastX) * s;
    camera.transform.translation[1] += static_cast<float>(y - camera.lastY) * s;
}

void zoom(TrackballCamera& camera, int32_t steps) {
    camera.transform.translation[2] += static_cast<float>(steps) * camera.radius / 500.0f;
}

void frameSphere(TrackballCamera& camera, const Vector3f& centre, float radius) {
    camera.centre = centre;
    camera.radius = radius;
    camera.transform = RigidTransform{};
    camera.transform.translation = {-centre[0], -centre[1], -centre[2] - 2.0f * radius};
    // Equals the centre under the transform just set: in front of the eye, which looks along -z.
    camera.centreInEye = {0.0f, 0.0f, -2.0f * radius};
}

void flipView(TrackballCamera& camera) {
    const Matrix3f q = axisAngleToMatrix({1.0f, 0.0f, 0.0f}, 3.1415927f);
    const Vector3f c = transformPoint(camera.transform, camera.centre);
    camera.transform = rotateAboutPoint(camera.transform, q, c);
}

DepthRange viewDepthRange(const TrackballCamera& camera, const Vector3f& centre, float radius) {
    const float ze = transformPoint(camera.transform, centre)[2];
    float nearPlane = radius / 10000.0f;
    // Depth is -z, so with ze = -200 and radius 100 the near plane is 100 and the far plane 1000.
    // When the sphere reaches the eye, radius / 10000 remains.
    if (-(ze + radius) > nearPlane) nearPlane = -(ze + radius);
    const float farPlane = 8.0f * radius - ze;
    // Negated so that NaN, as well as a zero radius at the eye, falls back to the default.
    if (!(nearPlane > 0.0f && farPlane > nearPlane && std::isfinite(farPlane))) return defaultDepthRange;
    return {nearPlane, farPlane};
}

float viewAspect(const TrackballCamera& camera) {
    if (camera.viewport[2] <= 0 || camera.viewport[3] <= 0) return 1.0f;
    return static_cast<float>(camera.viewport[2]) / static_cast<float>(camera.viewport[3]);
}

std::array<float, 16> modelViewMatrix(const RigidTransform& transform) {
    const Matrix3f& r = transform.rotation;
    const Vector3f& t = transform.translation;
    // The rotation is stored row by row, so r[0], r[3], r[6] form the first column.
    return {r[0], r[3], r[6], 0.0f, r[1], r[4], r[7], 0.0f, r[2], r[5], r[8], 0.0f, t[0], t[1], t[2], 1.0f};
}
