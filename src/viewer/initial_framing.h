#pragma once
// Frames the viewer camera once, on the first point cloud with more than 50000 valid points.

#include <opencv2/core.hpp>

// The last step of every successful point-cloud update.
void frameCameraOnce(const cv::Mat& cloud, int validPoints);
