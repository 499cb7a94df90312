#pragma once
// A family of heads drawn around one head mesh: each person's head is the mesh with its own
// size and proportions and smooth bumps over the face and the skull, mirrored about the face's
// mid-plane (x = 0).

#include <random>
#include <vector>

#include <opencv2/core.hpp>

#include "meshsynth/triangle_mesh.h"

struct HeadBump {
    cv::Vec3d centre;  // head frame, mm; mirrored to (-x, y, z) as well
    double radius;     // mm, the Gaussian's standard deviation
    double height;     // mm along the surface normal, outwards when positive
};

struct HeadMorph {
    double size = 1;                  // the whole head
    cv::Vec3d proportions{1, 1, 1};   // width, height, length, times `size`
    std::vector<HeadBump> bumps;
};

// Face bumps sit on the mesh's front (z below this, mm before the scaling).
constexpr double faceBumpDepth = -40;
constexpr int faceBumps = 5, skullBumps = 4;
constexpr double maxFaceBump = 6, maxSkullBump = 8;  // mm

// Draws a person's morph of `mesh`, whose vertices give the bumps' centres. `size` scales the
// whole head (the person's, drawn with the body); width and length vary by +-8 % on their own.
HeadMorph drawHeadMorph(const TriangleMesh& mesh, double size, std::mt19937_64& engine);

// The mesh bumped along its vertex normals, then scaled; triangles and surfaces stay.
TriangleMesh morphHeadMesh(const TriangleMesh& mesh, const HeadMorph& morph);
