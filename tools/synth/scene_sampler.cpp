/*
 * Turns the options and a frame number into a scene by drawing from a single seeded engine: head
 * centres first, then each person's shape, pose and occluder, and last the background, which is
 * fitted around the final heads. Every draw advances the same engine, so adding, removing or
 * reordering one changes whatever is drawn after it. The labels are read back from the finished
 * scene and thus match the poses that are rendered.
 */
#include "synth/scene_sampler.h"

#include <cmath>

#include "common/seeded_engine.h"

namespace {

constexpr uint64_t sceneStream = 1;

// Uses up a draw even when p is 0, so that the test itself advances the engine equally for any
// rate.
bool chance(std::mt19937_64& e, double p) { return std::uniform_real_distribution<double>(0, 1)(e) < p; }

// Pixel radius that keeps a head of ~120 mm radius inside the image at depth z.
double headMargin(const PinholeCamera& camera, double z) { return camera.focal * 120.0 / z; }

Vec3 fromPixel(const PinholeCamera& camera, double u, double v, double z) {
    return {(u - camera.cx) * z / camera.focal, (v - camera.cy) * z / camera.focal, z};
}

// Heads of several people side by side, none hidden behind another's shoulders.
std::vector<Vec3> drawCentres(const SynthOptions& o, const PinholeCamera& camera, std::mt19937_64& e) {
    const int k = o.people;
    std::vector<Vec3> centres;
    // Redraws the whole group until the heads are far enough apart; after 200 attempts the last
    // group is kept as it is.
    for (int attempt = 0; attempt < 200; ++attempt) {
        centres.clear();
        for (int i = 0; i < k; ++i) {
            const double z = uniform(e, o.minDistance, o.maxDistance);
            const double m = headMargin(camera, z);
            const double slot = camera.width / static_cast<double>(k);
            // Each person gets a vertical strip of the image, narrowed by a quarter margin at its
            // edges and by a full margin at the image border. For two people at 1000 mm in a 640
            // pixel image with the default focal length, m is about 69 and the first head's u lies
            // between 69 and 303.
            const double lo = std::max(m, i * slot + 0.25 * m), hi = std::min(camera.width - m, (i + 1) * slot - 0.25 * m);
            // A strip narrower than its margins leaves no range to draw from, so its middle is
            // taken.
            const double u = lo < hi ? uniform(e, lo, hi) : 0.5 * (lo + hi);
            const double v = uniform(e, m, camera.height - m);
            centres.push_back(fromPixel(camera, u, v, z));
        }
        bool apart = true;
        for (int i = 0; i < k && apart; ++i)
            for (int j = i + 1; j < k && apart; ++j) {
                const double zNear = std::min(centres[i].z, centres[j].z);
                const double ui = camera.focal * centres[i].x / centres[i].z, uj = camera.focal * centres[j].x / centres[j].z;
                // Requires 380 mm between heads, measured in pixels at the nearer one's depth:
                // about 219 pixels at 1000 mm with the default focal length.
                apart = std::abs(ui - uj) > camera.focal * 380.0 / zNear;
            }
        if (apart) break;
    }
    return centres;
}

Occluder drawOccluder(const Vec3& centre, std::mt19937_64& e) {
    Occluder o;
    o.present = true;
    // The hand lies 140 to 220 mm nearer the camera than the head centre. As y points down, the
    // elbow ends up below the hand.
    o.hand = centre + Vec3{uniform(e, -70, 70), uniform(e, -50, 70), -uniform(e, 140, 220)};
    o.elbow = o.hand + Vec3{uniform(e, -180, 180), uniform(e, 250, 330), uniform(e, -40, 120)};
    return o;
}

void addBackground(const SynthOptions& o, const PinholeCamera& camera, const std::vector<Vec3>& heads,
                   std::mt19937_64& e, Scene& scene) {
    double farthest = o.maxDistance;
    for (const Vec3& c : heads) farthest = std::max(farthest, c.z);
    (void)camera;
    if (chance(e, 0.85)) {  // back wall, slanted
        // The upper limit stays above the lower one however far the heads are: 2500 to 5000 mm for
        // a farthest head at 2000, 5300 to 5400 for one at 4800.
        const double d = uniform(e, farthest + 500.0, std::max(farthest + 600.0, 5000.0));
        const double yaw = uniform(e, -40, 40) * pi / 180, tilt = uniform(e, -12, 12) * pi / 180;
        // Unit length for any yaw and tilt, and (0, 0, -1), facing the camera, when both are zero.
        const Vec3 n{-std::sin(yaw) * std::cos(tilt), std::sin(tilt), -std::cos(yaw) * std::cos(tilt)};
        scene.planes.push_back({{0, 0, d}, n});
    }
    double floorY = 0;
    const bool floor = chance(e, 0.8);
    if (floor) {
        floorY = uniform(e, 900, 1700);
        const double tilt = uniform(e, -8, 8) * pi / 180;
        scene.planes.push_back({{0, floorY, 0}, {0, -std::cos(tilt), std::sin(tilt)}});
    }
    if (chance(e, 0.3)) {  // side wall
        const double side = chance(e, 0.5) ? 1.0 : -1.0;
        scene.planes.push_back({{side * uniform(e, 1300, 2600), 0, 0}, {-side, 0, 0}});
    }
    const int boxes = std::uniform_int_distribution<int>(0, 3)(e);
    for (int i = 0; i < boxes; ++i) {
        Box b;
        b.half = {uniform(e, 150, 500), uniform(e, 150, 500), uniform(e, 150, 500)};
        // With a floor the box stands on the floor's height at its middle; without one it floats
        // at a random height.
        b.centre = {uniform(e, -1800, 1800), floor ? floorY - b.half.y : uniform(e, -500, 1000), uniform(e, 1200, 4500)};
        b.turn = uniform(e, -pi / 4, pi / 4);
        bool hidesHead = false;
        for (const Vec3& c : heads) {
            // A box is rejected only if three things hold for some head: its front may come nearer
            // than 250 mm behind the head, its footprint comes close sideways when projected to
            // the head's depth, and its top is higher than 250 mm below the head. For a box at x
            // 400, z 2000 with half sizes of 300, the front estimate is 1550 and the reach 674; a
            // head at x 0, z 1500 is 300 mm away sideways, so the first two hold.
            const double front = b.centre.z - 1.5 * std::max(b.half.x, b.half.z);
            const double reach = std::hypot(b.half.x, b.half.z) + 250.0;
            if (front < c.z + 250.0 && std::abs(b.centre.x / b.centre.z - c.x / c.z) * c.z < reach &&
                b.centre.y - b.half.y - 250.0 < c.y)
                hidesHead = true;
        }
        // A rejected box is not replaced, so a scene can have fewer boxes than were drawn.
        if (!hidesHead) scene.boxes.push_back(b);
    }
}

// Smooth head motion for the demo mode: slow sines of the frame number.
void movePerson(Person& p, const Vec3& base, double phase, int frame) {
    // Replaces the drawn angles and sways around the drawn centre. The vertical sway has no phase,
    // so several people rise and sink together.
    const double t = frame;
    p.angles[0] = 40.0 * std::sin(2 * pi * t / 230.0 + phase);
    p.angles[1] = 70.0 * std::sin(2 * pi * t / 170.0 + 2 * phase);
    p.angles[2] = 30.0 * std::sin(2 * pi * t / 290.0 + 3 * phase);
    p.centre = base + Vec3{150.0 * std::sin(2 * pi * t / 400.0 + phase), 60.0 * std::sin(2 * pi * t / 350.0),
                           250.0 * std::sin(2 * pi * t / 500.0 + phase)};
}

}  // namespace

Scene sampleScene(const SynthOptions& o, const PinholeCamera& camera, int frame) {
    // One scene for a whole fixed-pose or moving recording, a new one for every random frame.
    const bool fixedScene = o.pose.has_value() || o.motion || o.script.motion != ScriptedMotion::none;
    // A fixed scene restarts the engine identically for every frame, so shapes and start poses
    // repeat and only the frame number moves people. Frames can therefore be sampled in any order.
    std::mt19937_64 e = seededEngine(o.seed, sceneStream, fixedScene ? 0 : static_cast<uint64_t>(frame));
    Scene scene;
    // Fixed scenes skip this draw and are never emptied.
    const bool empty = !fixedScene && chance(e, o.emptyRate);
    std::vector<Vec3> centres = drawCentres(o, camera, e);
    for (size_t i = 0; i < centres.size(); ++i) {
        Person p;
        // Each variation builds on the shape left by the ones before it, and this order must stay
        // as it is for a seed to give the same people.
        p.shape = drawPersonShape(e);
        if (o.faceVariety) widenPersonShape(p.shape, e);
        if (o.bodyVariety) varyBodyPlacement(p.shape, e);
        if (o.bodyLean) varyBodyLean(p.shape, e);
        if (o.headPivot) varyHeadPivot(p.shape, e);
        if (o.neckPitch) varyNeckPitch(p.shape, e);
        if (o.uprightNeck) varyUprightNeck(p.shape, e);
        if (o.headWarp > 0) varyHeadWarp(p.shape, o.headWarp, e);
        p.centre = centres[i];
        p.angles[0] = uniform(e, -o.maxPitch, o.maxPitch);
        p.angles[1] = uniform(e, -o.maxYaw, o.maxYaw);
        p.angles[2] = uniform(e, -o.maxRoll, o.maxRoll);
        // The random part of the phase is the same in every frame because the engine restarts;
        // otherwise the motion would jump.
        if (o.motion) movePerson(p, centres[i], 1.3 * static_cast<double>(i) + uniform(e, 0, 1), frame);
        applyMotionScript(o.script, static_cast<int>(i), frame, p);
        // Applied after the motion and the script, so a fixed pose wins over both for the first
        // person.
        if (i == 0 && o.pose) {
            const auto& q = *o.pose;
            p.centre = {q[0], q[1], q[2]};
            p.angles[0] = q[3];
            p.angles[1] = q[4];
            p.angles[2] = q[5];
        }
        // Drawn once the centre is final, so the hand travels with a moving head.
        if (chance(e, o.occluderRate)) p.occluder = drawOccluder(p.centre, e);
        // The background must be fitted to where the heads ended up, not to where they were first
        // drawn.
        centres[i] = p.centre;
        // An empty frame still makes the draws for its people and merely leaves them out.
        if (!empty) scene.people.push_back(p);
    }
    addBackground(o, camera, empty ? std::vector<Vec3>{} : centres, e, scene);
    return scene;
}

// Centres stay in mm and angles in degrees, narrowed to float. A scene without people gives a
// label with no heads.
FrameLabels sceneLabels(const Scene& scene, int frame) {
    FrameLabels labels;
    labels.frame = frame;
    for (const Person& p : scene.people) {
        LabelledHead h;
        h.centre = {static_cast<float>(p.centre.x), static_cast<float>(p.centre.y), static_cast<float>(p.centre.z)};
        h.angles = {static_cast<float>(p.angles[0]), static_cast<float>(p.angles[1]), static_cast<float>(p.angles[2])};
        labels.heads.push_back(h);
    }
    return labels;
}
