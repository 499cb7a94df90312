#pragma once
// Depth frames of simple analytic scenes: people (ellipsoid head on a box body) in
// front of a wall, seen by a pinhole camera with the principal point at the image centre.

#include <vector>

#include <opencv2/core.hpp>

struct ScenePerson {
    float x = 0.0f, y = 0.0f, z = 1500.0f;  // head centre, mm, sensor coordinates
    float headRadius = 95.0f;               // mm; the head is 1.2 times as tall
};

struct SceneSetup {
    std::vector<ScenePerson> people;
    float wallDepth = 3500.0f;  // mm; 0 for no wall
    float focalLength = 575.8157f;  // pixels: 120 / (0.1042 * 2)
    int width = 640;
    int height = 480;
};

// A CV_16UC1 depth map in millimetres, 0 where a ray meets nothing.
cv::Mat renderDepthFrame(const SceneSetup& scene);
