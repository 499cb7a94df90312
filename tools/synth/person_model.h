#pragma once
// A person: head (with facial relief), neck and shoulders, as a signed distance field.

#include <array>
#include <random>

#include "synth/vec3.h"

// A smooth deformation of the head's local space, symmetric about its mid-plane: each wave moves
// points by amplitude x (sin, cos, cos)(kx x) x sin(ky y + kz z + phase). None when empty.
struct HeadWarp {
    struct Wave {
        Vec3 amplitude;          // mm
        double kx = 0, ky = 0, kz = 0, phase = 0;  // radians per mm, radians
    };
    std::array<Wave, 4> waves{};
    int count = 0;
    double lipschitz = 1.0;      // bound on how much the warp stretches distances (boundHeadWarp)
    double reach = 0.0;          // bound on how far it moves a point, mm
};

// Shape of one person, drawn from a seed. Lengths in mm, factors around 1.
struct PersonShape {
    double scale = 1.0;          // whole head
    Vec3 skull{76, 98, 96};      // skull semi-axes
    double noseLength = 1.0;     // protrusion factor
    double noseWidth = 1.0;
    double chinForward = 1.0;    // chin protrusion factor
    double jawWidth = 1.0;
    double hair = 10.0;          // extra hair volume on top and back
    double neckRadius = 52.0;
    double shoulderHalfWidth = 200.0;
    double bodyTurn = 0.3;       // fraction of the head's yaw the body follows
    Vec3 bodyOffset{0, 200, 30};  // top of the body from the head centre; y scales with `scale`
    Vec3 bodyLean{0, 0, 0};      // the body's own pitch, yaw and roll about its top, degrees
    // How the face sits on the skull: the face's features moved down and forward (mm).
    double faceDrop = 0.0, faceForward = 0.0;
    // The joint the head turns about, head-local (mm before scaling; zero: its centre), and the
    // share of the head's pitch that the neck takes below it. The body hangs from the joint.
    Vec3 pivot{0, 0, 0};
    double neckPitchShare = 0.0;
    // An upright neck rises from the body to just behind (or before) the joint instead of
    // turning with the head; `neckBack` is its top's offset behind the joint (mm before scaling).
    bool uprightNeck = false;
    double neckBack = 0.0;
    HeadWarp warp;
};

PersonShape drawPersonShape(std::mt19937_64& engine);

// Widens a drawn shape: the skull's proportions, where the face sits on it and the size of the
// face's features. Draws after drawPersonShape, so recordings without it keep their people.
void widenPersonShape(PersonShape& shape, std::mt19937_64& engine);

// Places the body apart from the head: its top 140 to 240 mm below the head centre (times the
// head's scale), up to 25 mm to either side and from 10 mm before to 60 mm behind it, so that
// the shoulders say nothing of the head's pose. Draws after drawPersonShape, so recordings
// without it keep their people.
void varyBodyPlacement(PersonShape& shape, std::mt19937_64& engine);

// Leans the body on its own: from 10 degrees back to 15 forward, turned up to 20 degrees beyond
// its share of the head's yaw and tilted up to 8 degrees to either side. Draws after
// varyBodyPlacement.
void varyBodyLean(PersonShape& shape, std::mt19937_64& engine);

// Turns the head about a joint 35 to 60 mm below and up to 25 mm behind its centre (times the
// head's scale) instead of its centre, so that the body stays under the joint while the head
// pitches and turns. Draws after varyBodyLean.
void varyHeadPivot(PersonShape& shape, std::mt19937_64& engine);

// Lets the neck lean forward and back with 0 to 35 % of the head's pitch, carrying the joint
// over the body. Draws after varyHeadPivot.
void varyNeckPitch(PersonShape& shape, std::mt19937_64& engine);

// Raises the neck from the body instead of from the head: its top 12 mm before to 24 mm behind
// the joint in the body's frame and 42 to 66 mm thick, so that the neck under the chin says
// nothing of the head's pitch. Draws after varyNeckPitch.
void varyUprightNeck(PersonShape& shape, std::mt19937_64& engine);

// Deforms the head: four waves 150 to 350 mm long over the face and 250 to 700 mm across the
// head, each moving the skin by up to `amplitude` mm up, down, forward and back (half of it
// sideways) times one strength drawn for the person, so that profiles, face planes and widths
// bend in ways that no other parameter draws. Draws after varyUprightNeck.
void varyHeadWarp(PersonShape& shape, double amplitude, std::mt19937_64& engine);

// Sets a warp's bounds (`lipschitz`, `reach`) from its first `count` waves.
void boundHeadWarp(HeadWarp& warp);

// The head-local point that `warp` moves to `q`'s place (the identity without waves).
Vec3 warpedHeadPoint(const HeadWarp& warp, Vec3 q);

// Something held in front of the face: a hand with its forearm.
struct Occluder {
    bool present = false;
    Vec3 hand;                   // hand centre, sensor coordinates
    Vec3 elbow;                  // far end of the forearm
};

struct Person {
    PersonShape shape;
    Vec3 centre;                 // head centre, sensor coordinates (mm)
    double angles[3] = {0, 0, 0};  // pitch, yaw, roll in degrees: Rx(a)·Ry(b)·Rz(c)
    Occluder occluder;
};

// Precomputed placement of a person for fast distance queries.
struct PlacedPerson {
    Person person;
    Rotation headRotation;       // head-local -> sensor
    Rotation bodyRotation;       // body-local -> sensor
    Vec3 neckTop, neckBottom, bodyTop;
    Vec3 boundsMin, boundsMax;   // axis-aligned bounds of everything
    double headBound = 0;        // radius of a sphere around the centre holding the head
};

PlacedPerson placePerson(const Person& person);

// Rotation of the head: Rx(pitch)·Ry(yaw)·Rz(roll), the face along R·(0,0,-1).
Rotation headRotation(const double anglesDeg[3]);

// Distance from a head-local point to the head surface (before scaling).
double headLocalDistance(const PersonShape& shape, Vec3 q);

enum class PersonPart { none, head, body, occluder };

// Distance from a sensor point to the person, and which part is nearest.
double personDistance(const PlacedPerson& placed, Vec3 p, PersonPart* part = nullptr);
