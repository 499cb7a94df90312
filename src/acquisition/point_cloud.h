#pragma once
// The point cloud: 480 x 640 points (X, Y, Z in mm, CV_32FC3); (0,0,0) is an invalid point.

#include <cstdint>

#include <opencv2/core.hpp>

constexpr int cloudRows = 480;
constexpr int cloudCols = 640;
constexpr int principalColumn = 320;
constexpr int principalRow = 240;

extern cv::Mat pointCloud;

// Gives `cloud` the shape 480 x 640 CV_32FC3 unless it already has it.
void shapePointCloud(cv::Mat& cloud);

// Focal length in pixels: zero-plane distance over the (already doubled) pixel size,
// divided in double precision and rounded to single precision.
float focalLengthFrom(uint64_t zeroPlaneDistance, double zeroPlanePixelSize);

// Projects a depth map (mm, row r at depth[r * xRes]) into the shaped cloud. Points with
// 0 < z < maxDistance are valid. A focal length of 0 or not finite gives no valid point.
// Returns the number of valid points.
int projectDepthMap(const uint16_t* depth, int xRes, float focalLength, int32_t maxDistance, cv::Mat& cloud);
