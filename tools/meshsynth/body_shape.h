#pragma once
// Neck and torso: the neck stands on the torso and stays upright while the head turns on it.

#include <random>

#include "meshsynth/triangle_mesh.h"

enum class BodyKind { torso, shoulders };  // a torso down past the frame, or shoulders only

struct BodyShape {
    double neckLength = 110;     // head pivot to the top of the shoulders, mm
    double neckHalfWidth = 55, neckHalfDepth = 58;
    double neckForward = 10;     // neck axis ahead of the pivot
    double shoulderHalfWidth = 205;
    double chestHalfDepth = 120;
    double torsoLength = 600;
    BodyKind kind = BodyKind::torso;
    double shoulderDrop = 0.5;   // 0 square .. 1 sloping shoulders
};

// `shouldersRate` is the chance of shoulders only.
BodyShape drawBodyShape(std::mt19937_64& engine, double sizeScale, double shouldersRate);

// The neck and torso in the body frame: x right, y down, z back; the head pivot at the origin.
TriangleMesh buildBodyMesh(const BodyShape& shape);
