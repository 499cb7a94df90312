/*
 * Describes a synthetic person as a signed distance field in millimetres. Random draws fill a
 * PersonShape with proportions; placePerson() then turns shape, position and angles into the
 * rotations, neck ends and bounds that go with them, and personDistance() evaluates the placed
 * person at a point. Some of the varying functions overwrite or scale what drawPersonShape() drew,
 * so it has to run first, and the order of the draws fixes the person that a seed gives.
 */
#include "synth/person_model.h"

#include <algorithm>
#include <cmath>

#include "common/seeded_engine.h"
#include "service/publication_math.h"
#include "synth/distance_fields.h"

namespace {

// Folds the left half onto the right, so that one primitive at positive x stands for a pair.
Vec3 mirrored(Vec3 q) { return {std::abs(q.x), q.y, q.z}; }

}  // namespace

PersonShape drawPersonShape(std::mt19937_64& engine) {
    PersonShape s;
    s.scale = uniform(engine, 0.9, 1.1);
    s.skull = {76 * uniform(engine, 0.93, 1.07), 98 * uniform(engine, 0.93, 1.07), 96 * uniform(engine, 0.94, 1.06)};
    s.noseLength = uniform(engine, 0.8, 1.25);
    s.noseWidth = uniform(engine, 0.85, 1.2);
    s.chinForward = uniform(engine, 0.8, 1.2);
    s.jawWidth = uniform(engine, 0.9, 1.1);
    s.hair = uniform(engine, 0.0, 28.0);
    s.neckRadius = uniform(engine, 45.0, 60.0);
    s.shoulderHalfWidth = uniform(engine, 170.0, 230.0);
    s.bodyTurn = uniform(engine, 0.0, 0.5);
    return s;
}

void varyBodyPlacement(PersonShape& s, std::mt19937_64& engine) {
    // A braced list draws in order: sideways, below, behind.
    s.bodyOffset = {uniform(engine, -25.0, 25.0), uniform(engine, 140.0, 240.0), uniform(engine, -10.0, 60.0)};
}

void varyBodyLean(PersonShape& s, std::mt19937_64& engine) {
    // Forward, turn, tilt.
    s.bodyLean = {uniform(engine, -10.0, 15.0), uniform(engine, -20.0, 20.0), uniform(engine, -8.0, 8.0)};
}

void varyHeadPivot(PersonShape& s, std::mt19937_64& engine) {
    // Below, behind.
    s.pivot = {0, uniform(engine, 35.0, 60.0), uniform(engine, 0.0, 25.0)};
}

void varyNeckPitch(PersonShape& s, std::mt19937_64& engine) { s.neckPitchShare = uniform(engine, 0.0, 0.35); }

// Replaces the neck radius that drawPersonShape() drew. A positive neckBack puts the neck's top
// behind the joint.
void varyUprightNeck(PersonShape& s, std::mt19937_64& engine) {
    s.uprightNeck = true;
    s.neckBack = uniform(engine, -12.0, 24.0);
    s.neckRadius = uniform(engine, 42.0, 66.0);
}

void boundHeadWarp(HeadWarp& w) {
    double stretch = 0.0;
    w.reach = 0.0;
    for (int i = 0; i < w.count; ++i) {
        const HeadWarp::Wave& v = w.waves[i];
        // Each partial derivative of the wave's move is at most |amplitude| times its wave number.
        stretch += length(v.amplitude) * (std::abs(v.kx) + std::hypot(v.ky, v.kz));
        w.reach += length(v.amplitude);
    }
    w.lipschitz = 1.0 + stretch;
}

void varyHeadWarp(PersonShape& s, double amplitude, std::mt19937_64& engine) {
    HeadWarp& w = s.warp;
    w.count = static_cast<int>(w.waves.size());
    const double strength = amplitude * uniform(engine, 0.0, 1.0);
    for (HeadWarp::Wave& v : w.waves) {
        const double across = 2 * pi / uniform(engine, 250.0, 700.0);
        const double along = 2 * pi / uniform(engine, 150.0, 350.0);
        const double direction = uniform(engine, 0.0, 2 * pi);
        v.kx = across;
        v.ky = along * std::cos(direction);
        v.kz = along * std::sin(direction);
        v.phase = uniform(engine, 0.0, 2 * pi);
        v.amplitude = Vec3{uniform(engine, -0.5, 0.5), uniform(engine, -1.0, 1.0), uniform(engine, -1.0, 1.0)} * strength;
    }
    boundHeadWarp(w);
}

Vec3 warpedHeadPoint(const HeadWarp& w, Vec3 q) {
    Vec3 moved = q;
    for (int i = 0; i < w.count; ++i) {
        const HeadWarp::Wave& v = w.waves[i];
        // All waves are evaluated at q, not at the point moved so far, which is what lets
        // boundHeadWarp() simply add their bounds.
        const double wave = std::sin(v.ky * q.y + v.kz * q.z + v.phase);
        const double across = v.kx * q.x;
        // The sine is odd in x and the cosine even, so points at x and -x move as mirror images
        // and the mid-plane is not pushed sideways.
        moved = moved + Vec3{v.amplitude.x * std::sin(across), v.amplitude.y * std::cos(across),
                             v.amplitude.z * std::cos(across)} * wave;
    }
    return moved;
}

void widenPersonShape(PersonShape& s, std::mt19937_64& engine) {
    s.skull = {s.skull.x * uniform(engine, 0.92, 1.08), s.skull.y * uniform(engine, 0.9, 1.12),
               s.skull.z * uniform(engine, 0.9, 1.1)};
    s.faceDrop = uniform(engine, -5.0, 25.0);
    s.faceForward = uniform(engine, -10.0, 8.0);
    // The factors act on the drawn values, so the nose length can run from 0.8 x 0.85 = 0.68 to
    // 1.25 x 1.15 = 1.44.
    s.noseLength *= uniform(engine, 0.85, 1.15);
    s.chinForward *= uniform(engine, 0.8, 1.2);
    s.jawWidth *= uniform(engine, 0.92, 1.08);
}

Rotation headRotation(const double anglesDeg[3]) {
    const Matrix3f m = eulerToMatrix(static_cast<float>(anglesDeg[0] * degreesToRadians),
                                     static_cast<float>(anglesDeg[1] * degreesToRadians),
                                     static_cast<float>(anglesDeg[2] * degreesToRadians));
    Rotation r;
    for (int i = 0; i < 9; ++i) r.m[i] = m[i];
    return r;
}

// Head-local frame: x right, y down, z away from the face; the face looks along -z.
double headLocalDistance(const PersonShape& s, Vec3 head) {
    const Vec3 m = mirrored(head);
    double d = ellipsoidDistance(head, {0, -12, 12}, s.skull);
    // Hair on top and at the back, clipped off the face.
    const double hair = std::max({ellipsoidDistance(head, {0, -18, 18}, {s.skull.x + 0.4 * s.hair, s.skull.y + 0.8 * s.hair,
                                                                         s.skull.z + s.hair}),
                                  -55.0 - head.z, head.y - 5.0});
    // The max above intersects the hair with two half-spaces, z above -55 and y below 5, which
    // keeps it off the front and the lower part of the head.
    d = smoothUnion(d, hair, 8.0);
    // The face, in its own place on the skull; the ears stay with the skull.
    const Vec3 q = head - Vec3{0, s.faceDrop, -s.faceForward};
    const Vec3 f = mirrored(q);
    d = smoothUnion(d, ellipsoidDistance(q, {0, 30, -25}, {62 * s.jawWidth, 68, 68}), 12.0);
    d = smoothUnion(d, ellipsoidDistance(q, {0, -33, -80}, {44, 9, 11}), 8.0);  // brow ridge
    d = smoothUnion(d, ellipsoidDistance(f, {42 * s.jawWidth, 12, -66}, {26, 24, 22}), 10.0);  // cheeks
    d = smoothUnion(d, ellipsoidDistance(m, {77, -2, 8}, {10, 30, 17}), 4.0);  // ears
    d = smoothSubtract(d, ellipsoidDistance(f, {31, -16, -90}, {17, 12, 15}), 5.0);  // eye sockets
    // Added after the sockets are carved, or the carving would cut into the eyeballs; a plain min
    // keeps their outline sharp.
    d = std::min(d, sphereDistance(f, {31, -15, -74}, 12.0));  // eyeballs, recessed
    // Nose: bridge, tip and wings.
    const double tipZ = -92.0 - 16.0 * s.noseLength;
    double nose = capsuleDistance(q, {0, -24, -90}, {0, 12, tipZ}, 8.0 * s.noseWidth);
    nose = smoothUnion(nose, sphereDistance(q, {0, 13, tipZ + 2.0}, 12.0 * s.noseWidth), 6.0);
    nose = smoothUnion(nose, ellipsoidDistance(q, {0, 20, -92}, {19 * s.noseWidth, 9, 11}), 5.0);
    d = smoothUnion(d, nose, 5.0);
    d = smoothUnion(d, ellipsoidDistance(q, {0, 44, -84}, {24, 8.5, 9}), 4.0);  // lips
    d = smoothSubtract(d, ellipsoidDistance(q, {0, 44, -93.5}, {20, 2.2, 6}), 1.5);  // mouth
    d = smoothUnion(d, ellipsoidDistance(q, {0, 76, -60 - 12 * s.chinForward}, {22, 15, 16}), 8.0);  // chin
    return d;
}

PlacedPerson placePerson(const Person& person) {
    PlacedPerson p;
    p.person = person;
    const PersonShape& s = person.shape;
    p.headRotation = headRotation(person.angles);
    // With a yaw of 40 degrees, a bodyTurn of 0.25 and a bodyLean.y of 5, the body turns by 40 x
    // 0.25 + 5 = 15 degrees.
    p.bodyRotation = rotationAboutY((person.angles[1] * s.bodyTurn + s.bodyLean.y) * degreesToRadians) *
                     rotationAboutX(s.bodyLean.x * degreesToRadians) * rotationAboutZ(s.bodyLean.z * degreesToRadians);
    const Vec3 c = person.centre;
    // The body hangs from the joint the head turns about, below it by its offset from the
    // centre; the neck's share of the pitch swings it about the joint.
    const Vec3 pivot = s.pivot * s.scale;
    const Vec3 joint = c + rotate(p.headRotation, pivot);
    const Rotation neckBend = rotationAboutX(person.angles[0] * s.neckPitchShare * degreesToRadians);
    // bodyOffset is measured from the head's centre, so the pivot is taken off to start from the
    // joint. At scale 1 with all angles 0, a pivot 50 below and an offset 190 below give 50 + 140
    // = 190 mm below the centre.
    p.bodyTop = joint + rotate(neckBend, Vec3{s.bodyOffset.x, s.bodyOffset.y * s.scale, s.bodyOffset.z} - pivot);
    p.neckBottom = p.bodyTop + Vec3{0, 60, 0};
    p.neckTop = s.uprightNeck ? joint + rotate(p.bodyRotation, Vec3{0, 0, s.neckBack} * s.scale)
                              : c + rotate(p.headRotation, Vec3{0, 62, 22} * s.scale);
    p.headBound = (150.0 + s.warp.reach) * s.scale;  // a warp moves the skin by its reach at most
    const double w = s.shoulderHalfWidth + 80;
    p.boundsMin = {std::min(c.x - p.headBound, p.bodyTop.x - w), c.y - p.headBound,
                   std::min(c.z - p.headBound, p.bodyTop.z - w)};
    p.boundsMax = {std::max(c.x + p.headBound, p.bodyTop.x + w), p.bodyTop.y + 700,
                   std::max(c.z + p.headBound, p.bodyTop.z + w)};
    if (person.occluder.present) {
        // 100 mm covers the hand's longest semi-axis of 80 and the forearm's radius of 34, with
        // some room for their blend.
        for (Vec3 v : {person.occluder.hand, person.occluder.elbow}) {
            p.boundsMin = {std::min(p.boundsMin.x, v.x - 100), std::min(p.boundsMin.y, v.y - 100),
                           std::min(p.boundsMin.z, v.z - 100)};
            p.boundsMax = {std::max(p.boundsMax.x, v.x + 100), std::max(p.boundsMax.y, v.y + 100),
                           std::max(p.boundsMax.z, v.z + 100)};
        }
    }
    return p;
}

namespace {

double bodyDistance(const PlacedPerson& p, Vec3 point) {
    const PersonShape& s = p.person.shape;
    const Vec3 q = rotateBack(p.bodyRotation, point - p.bodyTop);
    const double w = s.shoulderHalfWidth;
    double d = capsuleDistance(q, {-(w - 55), 45, 0}, {w - 55, 45, 0}, 58.0);  // shoulders
    d = smoothUnion(d, roundedBoxDistance(q, {0, 330, 10}, {w - 25, 280, 95}, 45.0), 30.0);  // chest
    // The neck is measured in world coordinates, because placePerson() has already placed its ends
    // there; shoulders and chest use the body's own frame.
    return smoothUnion(d, capsuleDistance(point, p.neckTop, p.neckBottom, s.neckRadius), 25.0);
}

double headDistance(const PlacedPerson& p, Vec3 point) {
    const Vec3 rel = point - p.person.centre;
    const double bound = length(rel) - p.headBound;
    if (bound > 25.0) return bound;  // beyond the blend width of the neck: a safe lower bound
    const PersonShape& shape = p.person.shape;
    const Vec3 local = warpedHeadPoint(shape.warp, rotateBack(p.headRotation, rel) * (1.0 / shape.scale));
    // The local distance is in unscaled head units, and the warp can make it change up to
    // lipschitz times as fast. It is therefore scaled back and shortened, so that a ray marched by
    // it does not overstep the skin: 30 x 1.1 / 1.5 = 22.
    return headLocalDistance(shape, local) * shape.scale / shape.warp.lipschitz;
}

double occluderDistance(const Occluder& o, Vec3 point) {
    const double hand = ellipsoidDistance(point, o.hand, {42, 80, 24});
    return smoothUnion(hand, capsuleDistance(point, o.hand, o.elbow, 34.0), 15.0);
}

}  // namespace

double personDistance(const PlacedPerson& p, Vec3 point, PersonPart* part) {
    const double head = headDistance(p, point);
    const double body = bodyDistance(p, point);
    // The blend dips below both distances where they are close, by 18 / 4 = 4.5 mm where they are
    // equal, which fills the crease between head and body.
    double d = smoothUnion(head, body, 18.0);
    PersonPart nearest = head <= body ? PersonPart::head : PersonPart::body;
    if (p.person.occluder.present) {
        const double occ = occluderDistance(p.person.occluder, point);
        // Compared with the blended distance, since the occluder is joined by a plain min and so
        // does not melt into the face.
        if (occ < d) nearest = PersonPart::occluder;
        d = std::min(d, occ);
    }
    // Callers that need only the distance may pass null.
    if (part) *part = nearest;
    return d;
}
