/*
 * Renders a depth map by casting one ray per pixel from a pinhole camera at the origin and keeping
 * the nearest hit. A person is an ellipsoid head, an ellipsoid neck and a flat box front for the
 * body, all scaled from the head radius; an optional wall stands behind or before them.
 */
#include "common/procedural_scene.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Infinity loses every std::min against a real hit, so a miss needs no special case.
constexpr float none = std::numeric_limits<float>::infinity();

// Nearest positive t where the ray t * d meets the axis-aligned ellipsoid.
float hitEllipsoid(const float d[3], const float centre[3], const float radii[3]) {
    // Dividing by the radii turns the ellipsoid into a unit sphere, which leaves a quadratic in t.
    // For a ray straight ahead, a centre at z = 1000 and radii of 100, a = 0.0001, b = -0.2 and c
    // = 99, so t = 900, the front of the sphere.
    float a = 0.0f, b = 0.0f, c = -1.0f;
    for (int k = 0; k < 3; ++k) {
        const float dk = d[k] / radii[k], ok = -centre[k] / radii[k];
        a += dk * dk;
        b += 2.0f * dk * ok;
        c += ok * ok;
    }
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f) return none;
    // The smaller root is where the ray enters; it is negative when the camera is inside or beyond
    // the shape, which counts as a miss.
    const float t = (-b - std::sqrt(disc)) / (2.0f * a);
    return t > 0.0f ? t : none;
}

// Nearest positive t where the ray meets the front face (z = min z) of the box.
float hitBoxFront(const float d[3], const float lo[3], const float hi[3]) {
    // Only the front plane is tested, so a ray that would enter through a side or the top misses
    // the box.
    const float t = lo[2] / d[2];
    const float x = t * d[0], y = t * d[1];
    return (x >= lo[0] && x <= hi[0] && y >= lo[1] && y <= hi[1]) ? t : none;
}

}  // namespace

cv::Mat renderDepthFrame(const SceneSetup& scene) {
    cv::Mat depth(scene.height, scene.width, CV_16UC1, cv::Scalar(0));
    for (int r = 0; r < scene.height; ++r) {
        uint16_t* row = depth.ptr<uint16_t>(r);
        for (int c = 0; c < scene.width; ++c) {
            // With the z component fixed at 1, t is the depth along the camera axis rather than
            // the length of the ray, which is what a depth map stores.
            const float d[3] = {(c - scene.width / 2) / scene.focalLength, (r - scene.height / 2) / scene.focalLength,
                                1.0f};
            float t = scene.wallDepth > 0.0f ? scene.wallDepth : none;
            for (const ScenePerson& p : scene.people) {
                const float centre[3] = {p.x, p.y, p.z};
                const float radii[3] = {p.headRadius, 1.2f * p.headRadius, p.headRadius};
                t = std::min(t, hitEllipsoid(d, centre, radii));
                // y grows downwards, so this is the bottom of the head. With a radius of 100 and
                // p.y = 0 it is 120, and the body reaches from 160 to 920.
                const float neckY = p.y + 1.2f * p.headRadius;
                const float lo[3] = {p.x - 2.2f * p.headRadius, neckY + 0.4f * p.headRadius, p.z + 0.3f * p.headRadius};
                const float hi[3] = {p.x + 2.2f * p.headRadius, neckY + 8.0f * p.headRadius, p.z + 2.0f * p.headRadius};
                t = std::min(t, hitBoxFront(d, lo, hi));
                const float neck[3] = {p.x, neckY + 0.2f * p.headRadius, p.z + 0.2f * p.headRadius};
                const float neckRadii[3] = {0.5f * p.headRadius, 0.45f * p.headRadius, 0.5f * p.headRadius};
                t = std::min(t, hitEllipsoid(d, neck, neckRadii));
            }
            // A ray that hits nothing leaves the pixel at 0. The clamp keeps far depths at 65535
            // instead of wrapping in 16 bits.
            if (t != none) row[c] = static_cast<uint16_t>(std::clamp(std::lround(t), 0L, 65535L));
        }
    }
    return depth;
}
