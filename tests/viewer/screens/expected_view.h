#pragma once
// Where the viewer should show a world point: the camera framed on a recording's first frame.

#include <string>

#include <opencv2/core.hpp>

#include "viewer/trackball_camera.h"

// Frames `camera` on the first frame of `recording` as the tracker does, with points valid
// below `maxDistance` mm. False with a reason when the frame cannot be read or is not well filled.
bool frameOnRecording(const std::string& recording, int maxDistance, TrackballCamera& camera, std::string& error);

// Pixel (x right, y down) of `point` in a window of width x height.
cv::Point2d projectOnScreen(const TrackballCamera& camera, const Vector3f& point, int width, int height);
