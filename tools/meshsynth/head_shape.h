#pragma once
// Heads lofted from horizontal cross-sections, with their own face profile, ears, hair, beard
// and cap, varied person by person.

#include <random>

#include "meshsynth/triangle_mesh.h"

enum class HairStyle { bald, cropped, medium, long_, bun, ponytail };

// One person's head. Lengths in mm for the head's own frame: x right, y down, z away from a
// camera the face looks at (the face points along -z).
struct HeadShape {
    double height = 230;    // top of the skull to the chin
    double breadth = 150;   // widest, across the ears
    double length = 192;    // brow between the eyes (glabella) to the back of the skull
    double foreheadSlope = 0.5;  // 0 upright .. 1 sloping back
    double browRidge = 4;
    double eyeDepth = 8;
    double cheekbones = 3;
    double noseBridge = 6;       // nose height above the face at the eyes
    double noseLength = 50;      // eyes to the nose tip, along y
    double noseProjection = 22;  // tip above the face
    double noseWidth = 17;       // half-width at the nostrils
    double upperLip = 3, lowerLip = 3;
    double chinProjection = 0;   // + forward, - receding
    double jawWidth = 0.72;      // half-width at the jaw angle over half the breadth
    double backRoundness = 0.5;  // 0 flat .. 1 round back of the head
    double earSize = 1.0, earLift = 0, earFlare = 20, earBack = 6;
    HairStyle hair = HairStyle::cropped;
    double hairThickness = 10;
    double hairlineFront = -60;  // y of the hairline above the forehead, for a 230 mm head
    double hairDrop = 150;       // long hair below the chin
    double beard = 0;            // thickness, 0 = none
    bool cap = false;
};

HeadShape drawHeadShape(std::mt19937_64& engine);

struct HeadModel {
    TriangleMesh mesh;  // head frame, with the head centre at the origin
    cv::Vec3d pivot;    // where the head turns on the neck, head frame
    cv::Vec3d earCanals[2];
    // The landmarks the centre is defined by, on the skin, head frame.
    cv::Vec3d top, chin, glabella, back;
};

// The head centre is the midpoint between the ear canals in x, halfway between the top of the
// skull and the chin in y, and halfway between the glabella and the back of the skull in z.
HeadModel buildHeadModel(const HeadShape& shape);
