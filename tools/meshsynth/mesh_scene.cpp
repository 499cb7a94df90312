/*
 * Builds the scene of one frame as a single mesh, people first and then perhaps a wall, rasterises
 * it to ideal depth and passes that through the sensor model. Each kind of randomness has an
 * engine of its own, seeded from the recording's seed, a stream number and an index. Frames can
 * therefore be rendered in any order, and a change to one kind of draw leaves the others alone.
 * Within one engine the order of the draws matters: moving or adding one changes everything drawn
 * after it.
 */
#include "meshsynth/mesh_scene.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/seeded_engine.h"
#include "meshsynth/body_shape.h"
#include "meshsynth/head_morph.h"
#include "meshsynth/head_shape.h"

namespace {

// Streams of the recording's engines.
constexpr uint64_t poseStream = 41, personStream = 42, noiseStream = 43, sensorStream = 44, morphStream = 45,
                   meshStream = 46;

// The centre is in camera mm; the angles are pitch, yaw and roll in degrees, in the order that
// SweepAxis indexes.
struct PlacedPerson {
    std::array<double, 3> centre;
    std::array<double, 3> angles;
};

// A random pose for slot `slot` of `slots` across the image.
PlacedPerson randomPlacement(const MeshSceneOptions& o, const DepthCamera& camera, int slot, int slots,
                             std::mt19937_64& engine) {
    PlacedPerson p;
    p.angles = {uniform(engine, -o.maxPitch, o.maxPitch), uniform(engine, -o.maxYaw, o.maxYaw),
                uniform(engine, -o.maxRoll, o.maxRoll)};
    const double z = uniform(engine, o.minDistance, o.maxDistance);
    const double margin = 140;  // mm kept between the head centre and the image's side
    // Half the width the camera sees at depth z, less the margin. The clamp puts the head on the
    // axis if the margin takes up the whole view.
    const double halfWidth = std::max(0.0, (camera.width / 2.0) * z / camera.focal - margin);
    const double slotWidth = 2 * halfWidth / slots;
    // Several people keep to the middle 60 % of their slots. With a half-width of 300 and two
    // slots, x lies in -240..-60 for slot 0 and 60..240 for slot 1. One person may use the full
    // width.
    const double x = -halfWidth + slotWidth * (slot + uniform(engine, slots > 1 ? 0.2 : 0.0, slots > 1 ? 0.8 : 1.0));
    // The height is drawn as an image row and projected back at depth z, so the head centre stays
    // within those rows at any distance.
    const double row = uniform(engine, 110, 300);
    p.centre = {x, (row - camera.centreY) * z / camera.focal, z};
    return p;
}

}  // namespace

PersonPlacement placePerson(const std::array<double, 3>& centre, const std::array<double, 3>& angles,
                            const cv::Vec3d& pivot, std::mt19937_64& engine) {
    PersonPlacement p;
    p.headRotation = rotationFromAngles(angles[0], angles[1], angles[2]);
    p.centre = {centre[0], centre[1], centre[2]};
    // The pivot turns with the head, so the neck stays attached to it at any pose while the body
    // keeps its own rotation.
    p.neckTop = p.centre + p.headRotation * pivot;
    const double lean = uniform(engine, -6, 10), turn = uniform(engine, -15, 15), tilt = uniform(engine, -5, 5);
    // A head yaw of 60 and a drawn turn of -5 give a body yaw of 10. Head pitch and roll do not
    // reach the body's rotation.
    p.bodyRotation = rotationFromAngles(lean, 0.25 * angles[1] + turn, tilt);
    return p;
}

namespace {

void addWall(TriangleMesh& scene, std::mt19937_64& engine) {
    const double z = uniform(engine, 2300, 4200);
    const cv::Matx33d tilt = rotationFromAngles(uniform(engine, -8, 8), uniform(engine, -20, 20), 0);
    const double h = 6000;
    TriangleMesh wall;
    wall.vertices = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
    wall.triangles = {{0, 1, 2}, {0, 2, 3}};
    wall.surfaces = {Surface::wall, Surface::wall};
    appendMesh(scene, wall, tilt, {0, 0, z});
}

// The person's head: the drawn one, or one of the options' meshes, as it is or morphed into a
// head of its family of the person's size (each draw from its own stream, so that the rest of
// the scene stays; one mesh needs no draw).
HeadModel personHead(const MeshSceneOptions& o, const HeadShape& shape, uint64_t identity) {
    if (o.headMeshes.empty()) return buildHeadModel(shape);
    size_t chosen = 0;
    if (o.headMeshes.size() > 1) {
        std::mt19937_64 engine = seededEngine(o.seed, meshStream, identity);
        chosen = std::uniform_int_distribution<size_t>(0, o.headMeshes.size() - 1)(engine);
    }
    const TriangleMesh& mesh = *o.headMeshes[chosen];
    HeadModel head;
    // A mesh from a file brings no pivot, so a fixed one is used, 48 mm below and 14 mm behind the
    // head centre.
    const cv::Vec3d pivot(0, 48, 14);
    // Only mesh and pivot are filled for heads from files, here and below; the ear canals and
    // landmarks are not set.
    if (!o.headMorph) {
        head.mesh = mesh;
        head.pivot = pivot;
        return head;
    }
    std::mt19937_64 engine = seededEngine(o.seed, morphStream, identity);
    const HeadMorph morph = drawHeadMorph(mesh, shape.height / 230.0, engine);
    head.mesh = morphHeadMesh(mesh, morph);
    // Scaled axis by axis like the head itself, so the neck meets the morphed head at the
    // corresponding point.
    head.pivot = pivot.mul(morph.proportions * morph.size);
    return head;
}

}  // namespace

MeshFrame renderMeshFrame(const MeshSceneOptions& o, const DepthCamera& camera, int index) {
    MeshFrame frame;
    frame.labels.frame = index;
    std::mt19937_64 poseEngine = seededEngine(o.seed, poseStream, static_cast<uint64_t>(index));
    const bool fixedFirst = o.pose.has_value() || o.sweep != SweepAxis::none;
    TriangleMesh scene;
    for (int k = 0; k < o.people; ++k) {
        // Drawn even when the fixed pose replaces it, so the other people and the wall get the
        // same draws with or without --pose.
        PlacedPerson placed = randomPlacement(o, camera, k, o.people, poseEngine);
        if (k == 0 && fixedFirst) {
            const std::array<double, 6> pose = o.pose.value_or(std::array<double, 6>{
                defaultSweepCentre[0], defaultSweepCentre[1], defaultSweepCentre[2], 0, 0, 0});
            placed.centre = {pose[0], pose[1], pose[2]};
            placed.angles = {pose[3], pose[4], pose[5]};
            if (o.sweep != SweepAxis::none) {
                // Both ends are reached: five frames from -40 to 40 give -40, -20, 0, 20, 40. A
                // single frame stays at sweepFrom, which avoids dividing by zero.
                const double t = o.frames > 1 ? static_cast<double>(index) / (o.frames - 1) : 0.0;
                placed.angles[static_cast<size_t>(o.sweep)] = o.sweepFrom + (o.sweepTo - o.sweepFrom) * t;
            }
        }
        // The same people throughout a sweep or fixed pose; new people every frame otherwise.
        const uint64_t identity = fixedFirst && !o.newPeople ? static_cast<uint64_t>(k)
                                             : static_cast<uint64_t>(index) * static_cast<uint64_t>(o.people) + k;
        // Two new people per frame have identities 6 and 7 in frame 3, so no two frames share one.
        // The head shape is drawn even when a mesh replaces it, because its height scales the body
        // and the later draws follow it in this stream.
        std::mt19937_64 personEngine = seededEngine(o.seed, personStream, identity);
        const HeadShape shape = drawHeadShape(personEngine);
        const BodyShape body = drawBodyShape(personEngine, shape.height / 230.0, o.shouldersRate);
        const HeadModel head = personHead(o, shape, identity);
        const PersonPlacement at = placePerson(placed.centre, placed.angles, head.pivot, personEngine);
        appendMesh(scene, head.mesh, at.headRotation, at.centre);
        appendMesh(scene, buildBodyMesh(body), at.bodyRotation, at.neckTop);
        // The label takes the placed pose, not anything measured on the mesh, so it holds only if
        // the mesh has the head centre at its origin.
        LabelledHead label;
        for (int i = 0; i < 3; ++i) {
            label.centre[static_cast<size_t>(i)] = static_cast<float>(placed.centre[static_cast<size_t>(i)]);
            label.angles[static_cast<size_t>(i)] = static_cast<float>(placed.angles[static_cast<size_t>(i)]);
        }
        frame.labels.heads.push_back(label);
    }
    if (uniform(poseEngine, 0, 1) < o.wallRate) addWall(scene, poseEngine);

    IdealDepth ideal = emptyIdealDepth(camera);
    rasteriseMesh(scene, camera, ideal);
    // Index 0 for every frame: the whole recording has one set of sensor settings, and only the
    // noise below changes with the frame.
    std::mt19937_64 sensorEngine = seededEngine(o.seed, sensorStream, 0);
    SensorSettings sensor = drawSensorSettings(sensorEngine);
    sensor.ideal = o.clean;
    std::mt19937_64 noiseEngine = seededEngine(o.seed, noiseStream, static_cast<uint64_t>(index));
    frame.depth = senseDepth(ideal, camera, sensor, noiseEngine);
    return frame;
}
