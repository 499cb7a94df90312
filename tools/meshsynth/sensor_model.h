#pragma once
// A structured-light camera's view of an ideal depth image: projector shadows, disparity
// noise and quantisation, flying pixels and dropouts at edges, grazing angles and hair.

#include <random>

#include <opencv2/core.hpp>

#include "meshsynth/depth_raster.h"

struct SensorSettings {
    double baseline = 75;          // projector right of the camera, mm
    double disparityStep = 0.125;  // pixels per quantisation step
    double disparityNoise = 0.07;  // pixels, standard deviation
    double edgeDropout = 0.35;     // chance of losing a pixel at a depth edge
    double flyingPixels = 0.15;    // chance of an edge pixel taking a depth between both sides
    double grazingStart = 72;      // degrees from the surface normal where dropouts begin
    double hairDropout = 0.15;     // share of hair lost, in clumps
    double nearest = 450, farthest = 4500;  // mm the camera reads between
    bool ideal = false;            // no artefacts: the ideal depth rounded to mm
};

// Settings of one recording, drawn around the defaults.
SensorSettings drawSensorSettings(std::mt19937_64& engine);

// The 16-bit depth frame (mm, 0 = no reading) the camera delivers for `ideal`.
cv::Mat senseDepth(const IdealDepth& ideal, const DepthCamera& camera, const SensorSettings& settings,
                   std::mt19937_64& engine);
