#pragma once
// The OpenNI depth camera: one process-wide DepthSensor, opened once at startup.

#include <cstdint>

#include <XnCppWrapper.h>

struct DepthSensor {
    xn::Context context;          // one reference, empty until xnInit succeeds
    xn::DepthGenerator depthNode; // one reference, empty until xnCreateDepthGenerator succeeds
    xn::DepthMetaData depthMetaData;
    uint64_t zeroPlaneDistance = 0;    // "ZPD", mm
    double zeroPlanePixelSize = 0.0;   // twice "ZPPS", mm
};

extern DepthSensor depthSensor;

// Connects to the camera at 640x480, 30 fps, reads its constants and shapes the point cloud.
// Prints every failure on standard output and never reports it to the caller.
void openSensor();

// Waits for the next depth frame and rebuilds the point cloud. False when waiting failed
// (the cloud keeps the previous frame).
bool updatePointCloud();
