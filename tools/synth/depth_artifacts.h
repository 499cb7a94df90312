#pragma once
// The faults of a structured-light depth camera applied to an ideal depth image.

#include <random>

#include <opencv2/core.hpp>

#include "synth/scene.h"

struct ArtifactSettings {
    double baseline = 75.0;         // projector to camera, mm
    double subpixels = 8.0;         // disparity steps per pixel
    double disparityNoise = 0.5;    // std. dev. in disparity steps (depth error grows with z^2)
    double minRange = 450.0;        // mm; nearer readings are missing
    double maxRange = 4500.0;       // mm; farther readings are missing
    double edgeDropRate = 0.35;     // chance of losing a pixel next to a depth jump
    double edgeJump = 40.0;         // mm between neighbours that counts as a jump
    double grazingFacing = 0.12;    // |cos| below which a surface gives no reading
    double speckleRate = 0.002;     // isolated missing pixels
    int speckleBlobs = 25;          // mean number of small missing blobs per frame
    bool shadows = true;            // projector shadows beside near objects
};

// Turns `rendered` into a 16-bit depth image (mm, 0 = no reading) with `engine` driving the noise.
cv::Mat applyDepthArtifacts(const RenderedDepth& rendered, const PinholeCamera& camera,
                            const ArtifactSettings& settings, std::mt19937_64& engine);

// The ideal depth rounded to millimetres, without any artefact.
cv::Mat cleanDepth(const RenderedDepth& rendered);
