#pragma once
// A depth scene: people in front of walls, a floor and boxes, rendered by ray casting.

#include <vector>

#include <opencv2/core.hpp>

#include "synth/person_model.h"

struct Plane {
    Vec3 point;
    Vec3 normal;  // unit
};

struct Box {
    Vec3 centre;
    Vec3 half;      // half sizes, box-local
    double turn = 0;  // rotation about y, radians
};

struct Scene {
    std::vector<Person> people;
    std::vector<Plane> planes;  // walls and floor
    std::vector<Box> boxes;
};

struct PinholeCamera {
    double focal = 575.8157;   // pixels
    double cx = 320.0, cy = 240.0;
    int width = 640, height = 480;
};

// What each pixel's ray hits first.
enum class HitKind : uint8_t { none = 0, background = 1, head = 2, body = 3, occluder = 4 };

struct RenderedDepth {
    cv::Mat depth;     // CV_64FC1, mm along the optical axis; 0 where nothing is hit
    cv::Mat facing;    // CV_64FC1, |cos| between the ray and the surface normal
    cv::Mat kind;      // CV_8UC1, HitKind
    cv::Mat personId;  // CV_8UC1, index of the person hit (255 for none)
};

// Ray casts the scene; rows are split over threads when `parallel` is set.
RenderedDepth renderScene(const Scene& scene, const PinholeCamera& camera, bool parallel);
