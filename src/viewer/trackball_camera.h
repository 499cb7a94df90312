#pragma once
// The viewer's trackball camera: a world-to-eye transform around a look-at centre.

#include <array>
#include <cstdint>

#include "viewer/rigid_transform.h"

enum class DragMode : int32_t { None = 0, Rotate = 1, Pan = 2 };

struct TrackballCamera {
    int32_t lastX = 0;                        // last mouse position, pixels
    int32_t lastY = 0;                        // counted from the bottom of the window
    DragMode mode = DragMode::None;
    Vector3f lightDirection{0, 0, 1};         // towards light 0, eye coordinates
    std::array<int32_t, 4> viewport{0, 0, 0, 0};  // x, y, width, height, pixels
    RigidTransform transform;                 // world to eye
    Vector3f centre{0, 0, 0};                 // look-at centre, world, mm
    float radius = 0.0f;                      // framed scene radius, mm
    Vector3f centreInEye{0, 0, 0};            // centre in eye coordinates, as last refreshed
    float fieldOfView = 45.0f;                // vertical, degrees
};

extern TrackballCamera viewerCamera;

// Mouse positions are window pixels with y counted from the bottom.
void beginDrag(TrackballCamera& camera, int32_t x, int32_t y, DragMode mode);
void drag(TrackballCamera& camera, int32_t x, int32_t y);
void rotate(TrackballCamera& camera, int32_t x, int32_t y);
void pan(TrackballCamera& camera, int32_t x, int32_t y);
// Positive steps bring the scene closer.
void zoom(TrackballCamera& camera, int32_t steps);
// Looks at `centre` from 2·radius along the eye's +z.
void frameSphere(TrackballCamera& camera, const Vector3f& centre, float radius);
// Half turn about the eye x axis through the look-at centre.
void flipView(TrackballCamera& camera);

struct DepthRange {
    float nearPlane;
    float farPlane;
};
// Used while the camera's planes are unusable (before the first framing).
constexpr DepthRange defaultDepthRange{10.0f, 10000.0f};

// Near and far planes enclosing the sphere (centre, radius); defaultDepthRange unless 0 < near < far.
DepthRange viewDepthRange(const TrackballCamera& camera, const Vector3f& centre, float radius);
// width / height of the viewport, or 1 when the viewport has no area.
float viewAspect(const TrackballCamera& camera);
// [R T; 0 0 0 1] in OpenGL's column-major order.
std::array<float, 16> modelViewMatrix(const RigidTransform& transform);
