/*
 * Draws random body proportions and turns them into a mesh made of two tubes, the neck and the
 * torso. Each tube is a stack of 72-point superellipse rings listed from top to bottom, which
 * appendRingGrid adds to the shared mesh as skin or cloth. The tubes share no vertices; their
 * heights overlap instead, from 8 mm above the shoulder line to 40 mm below it.
 */
#include "meshsynth/body_shape.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/seeded_engine.h"

namespace {

// Superellipse ring of half-width a, half-depth b, exponent n, centred at (0, y, zc).
void appendRing(std::vector<cv::Vec3d>& points, int columns, double a, double b, double n, double y, double zc) {
    for (int c = 0; c < columns; ++c) {
        const double u = 2 * CV_PI * c / columns;
        const double su = std::sin(u), cu = std::cos(u);
        // The power is taken of the absolute value and the sign put back, since a fractional power
        // of a negative number is NaN. n = 2 gives an ellipse and larger values a squarer outline.
        // Column 0 points to -z, the front, and a quarter turn later the ring is at +x.
        points.emplace_back(a * (su < 0 ? -1 : 1) * std::pow(std::abs(su), 2 / n), y,
                            zc - b * (cu < 0 ? -1 : 1) * std::pow(std::abs(cu), 2 / n));
    }
}

}  // namespace

BodyShape drawBodyShape(std::mt19937_64& engine, double sizeScale, double shouldersRate) {
    BodyShape b;
    const double s = sizeScale;
    b.neckLength = uniform(engine, 85, 135) * s;
    b.neckHalfWidth = uniform(engine, 46, 62) * s;
    b.neckHalfDepth = uniform(engine, 50, 64) * s;
    b.neckForward = uniform(engine, 0, 18) * s;
    b.shoulderHalfWidth = uniform(engine, 170, 235) * s;
    b.chestHalfDepth = uniform(engine, 95, 140) * s;
    b.torsoLength = uniform(engine, 500, 700) * s;
    b.shoulderDrop = uniform(engine, 0, 1);
    b.kind = uniform(engine, 0, 1) < shouldersRate ? BodyKind::shoulders : BodyKind::torso;
    return b;
}

TriangleMesh buildBodyMesh(const BodyShape& b) {
    TriangleMesh mesh;
    const int columns = 72;
    // Neck: from inside the head down into the torso.
    {
        std::vector<cv::Vec3d> ring;
        const int rows = 12;
        const double zc = -b.neckForward;
        for (int r = 0; r < rows; ++r) {
            const double y = -20 + (b.neckLength + 60) * r / (rows - 1);
            // The neck widens only over its lowest part: for a 110 mm neck the flare starts at y =
            // 77 and reaches about 1.15 at the last ring, y = 150.
            const double flare = 1 + 0.25 * std::pow(std::max(0.0, (y - b.neckLength * 0.7) / (b.neckLength * 0.3 + 60)), 2);
            appendRing(ring, columns, b.neckHalfWidth * flare, b.neckHalfDepth * flare, 2.0, y, zc);
        }
        appendRingGrid(mesh, ring, rows, columns, [](int) { return Surface::skin; });
    }
    // Torso: shoulders sloping from the neck base out to the arms, then the chest down.
    {
        const double top = b.neckLength;
        const double length = b.kind == BodyKind::shoulders ? 170 : b.torsoLength;
        const double W = b.shoulderHalfWidth, D = b.chestHalfDepth;
        const double slope = 20 + 30 * b.shoulderDrop;
        struct Key { double y, halfWidth, halfDepth, exponent; };
        std::vector<Key> keys = {{top - 8, b.neckHalfWidth * 1.1, b.neckHalfDepth * 1.05, 2.2},
                                 {top + slope * 0.4, W * 0.62, D * 0.8, 2.6},
                                 {top + slope, W * 0.92, D * 0.92, 3.2},
                                 {top + slope + 45, W, D, 3.6},
                                 {top + 220, W * 0.97, D, 3.4},
                                 {top + length, W * 0.85, D * 0.95, 3.0}};
        // Shoulders only end 170 mm below the top, above the fifth key at 220 mm. That key is
        // replaced by the new end, because the search below needs heights that increase.
        if (b.kind == BodyKind::shoulders) keys.resize(5), keys.back() = {top + length, W * 0.98, D, 3.4};
        std::vector<cv::Vec3d> ring;
        const int rows = 40;
        for (int r = 0; r < rows; ++r) {
            const double y = keys.front().y + (keys.back().y - keys.front().y) * r / (rows - 1);
            size_t i = 1;
            while (i + 1 < keys.size() && keys[i].y < y) ++i;
            const Key& a = keys[i - 1];
            const Key& c = keys[i];
            double t = std::clamp((y - a.y) / (c.y - a.y), 0.0, 1.0);
            // The eased weight has zero slope at both keys, so the outline passes each key without
            // a crease.
            t = t * t * (3 - 2 * t);
            appendRing(ring, columns, a.halfWidth + (c.halfWidth - a.halfWidth) * t,
                       a.halfDepth + (c.halfDepth - a.halfDepth) * t, a.exponent + (c.exponent - a.exponent) * t, y,
                       -b.neckForward + D * 0.25);
        }
        appendRingGrid(mesh, ring, rows, columns, [](int) { return Surface::cloth; });
    }
    return mesh;
}
