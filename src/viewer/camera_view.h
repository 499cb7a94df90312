#pragma once
// Applies the viewer camera to OpenGL.

#include "viewer/trackball_camera.h"

// Viewport, perspective projection around the sphere (centre, radius), light 0 fixed to the
// eye, and the camera's model-view matrix.
void applyView(const TrackballCamera& camera, const Vector3f& centre, float radius);
