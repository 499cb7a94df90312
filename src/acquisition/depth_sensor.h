#pragma once
// The OpenNI depth camera: one process-wide DepthSensor, opened once at startup.

#include <cstddef>
#include <cstdint>

#include <XnCppWrapper.h>
#include <opencv2/core.hpp>

struct DepthSensor {
    xn::Context context;          // one reference, empty until xnInit succeeds
    xn::DepthGenerator depthNode; // one reference, empty until xnCreateDepthGenerator succeeds
    xn::DepthMetaData depthMetaData;
    uint64_t zeroPlaneDistance = 0;    // "ZPD", mm
    double zeroPlanePixelSize = 0.0;   // twice "ZPPS", mm
    bool reportedUnusableMap = false;  // said once per opening that a frame was skipped
    bool reportedNoFocalLength = false;
};

extern DepthSensor depthSensor;

// Connects to the camera at 640x480, 30 fps, reads its constants and shapes the point cloud.
// Prints every failure on standard output and never reports it to the caller. A second call
// gives back the references of the first before it connects again.
void openSensor();

// Waits for the next depth frame and rebuilds the point cloud. False when waiting failed or
// the frame had no depth map covering 640 x 480 (the cloud keeps the previous frame).
bool updatePointCloud();

// Called by every successful updatePointCloud with the new cloud and its count of valid
// points, as its last step. The layer above installs it; none is called until then.
using CloudUpdateHook = void (*)(const cv::Mat& cloud, int validPoints);
void setCloudUpdateHook(CloudUpdateHook hook);

// True when a map of xRes x yRes pixels holding `bytes` bytes can be read as rows of 640
// 16-bit depths for 480 rows, row r starting at r * xRes.
bool depthMapCovers(const void* map, uint32_t xRes, uint32_t yRes, size_t bytes);
