#pragma once
// Frames the viewer camera once, on the first point cloud with more than 50000 valid points.

#include <opencv2/core.hpp>

#include "viewer/rigid_transform.h"

// Cleared by the one framing; never set again.
extern bool framingPending;

constexpr int framingMinimumPoints = 50000;  // framing needs strictly more valid points

// Mean of the points with Z > 0, summed in single precision in row-major order; (0,0,0) if none.
Vector3f cloudCentroid(const cv::Mat& cloud);
// Largest distance of a point with Z > 0 from `centre`; 0 if none.
float cloudRadius(const cv::Mat& cloud, const Vector3f& centre);

// The last step of every successful point-cloud update.
void frameCameraOnce(const cv::Mat& cloud, int validPoints);
