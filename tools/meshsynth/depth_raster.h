#pragma once
// Z-buffer rendering of triangle meshes into a pinhole depth camera.

#include <opencv2/core.hpp>

#include "meshsynth/triangle_mesh.h"

struct DepthCamera {
    int width = 640;
    int height = 480;
    double focal = 0;     // pixels
    double centreX = 320;  // column of the optical axis
    double centreY = 240;  // row of the optical axis
};

// The Kinect of camera.json: focal = ZPD / (2 ZPPS), principal point (320, 240).
DepthCamera kinectDepthCamera();

// What the camera sees before its own artefacts: depth along the optical axis (mm, 0 = no
// surface), the surface seen and the cosine between its normal and the viewing ray.
struct IdealDepth {
    cv::Mat depth;      // CV_32FC1
    cv::Mat surface;    // CV_8UC1, Surface values
    cv::Mat incidence;  // CV_32FC1, |cos| of the angle between normal and ray
};

IdealDepth emptyIdealDepth(const DepthCamera& camera);

// Draws every triangle of `mesh` (sensor coordinates, mm) that lies wholly beyond `nearPlane`
// into `image`, keeping the nearest surface at every pixel centre.
void rasteriseMesh(const TriangleMesh& mesh, const DepthCamera& camera, IdealDepth& image, double nearPlane = 200.0);
