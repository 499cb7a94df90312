#pragma once
// The point cloud in immediate mode, in the current colour.

#include <opencv2/core.hpp>

void drawCloudAsPoints(const cv::Mat& cloud);
void drawCloudAsMesh(const cv::Mat& cloud);
