#pragma once
// The point cloud in the current colour, drawn from vertex arrays in one call per pass.

#include <opencv2/core.hpp>

void drawCloudAsPoints(const cv::Mat& cloud);
void drawCloudAsMesh(const cv::Mat& cloud);
