#pragma once
// Signed distance primitives and blends (mm) for sphere tracing.

#include "synth/vec3.h"

// Approximate distance to an axis-aligned ellipsoid centred at `c` with semi-axes `r`.
inline double ellipsoidDistance(Vec3 p, Vec3 c, Vec3 r) {
    const Vec3 q = p - c;
    const double k0 = length(q / r);
    const double k1 = length(q / Vec3{r.x * r.x, r.y * r.y, r.z * r.z});
    if (k1 < 1e-9) return -std::min(r.x, std::min(r.y, r.z));
    return k0 * (k0 - 1.0) / k1;
}

inline double sphereDistance(Vec3 p, Vec3 c, double radius) { return length(p - c) - radius; }

// Distance to the segment a-b thickened by `radius`.
inline double capsuleDistance(Vec3 p, Vec3 a, Vec3 b, double radius) {
    const Vec3 pa = p - a, ba = b - a;
    const double h = std::clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0);
    return length(pa - ba * h) - radius;
}

// Distance to an axis-aligned box of half sizes `h` centred at `c`, edges rounded by `round`.
inline double roundedBoxDistance(Vec3 p, Vec3 c, Vec3 h, double round) {
    const Vec3 q{std::abs(p.x - c.x) - h.x + round, std::abs(p.y - c.y) - h.y + round,
                 std::abs(p.z - c.z) - h.z + round};
    const Vec3 outside{std::max(q.x, 0.0), std::max(q.y, 0.0), std::max(q.z, 0.0)};
    return length(outside) + std::min(std::max(q.x, std::max(q.y, q.z)), 0.0) - round;
}

// Polynomial smooth union over a blend width k.
inline double smoothUnion(double a, double b, double k) {
    const double h = std::clamp(0.5 + 0.5 * (b - a) / k, 0.0, 1.0);
    return b + (a - b) * h - k * h * (1.0 - h);
}

// Carves b out of a with a blend width k.
inline double smoothSubtract(double a, double b, double k) {
    const double h = std::clamp(0.5 - 0.5 * (a + b) / k, 0.0, 1.0);
    return a + (-b - a) * h + k * h * (1.0 - h);
}
