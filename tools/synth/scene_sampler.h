#pragma once
// Draws the scene of every frame of a recording from the seed.

#include <array>
#include <optional>

#include "common/recording.h"
#include "synth/scene.h"
#include "synth/scripted_motion.h"

struct SynthOptions {
    int frames = 100;
    uint64_t seed = 1;
    int people = 1;                             // people in every frame, 1..3
    std::optional<std::array<double, 6>> pose;  // fixed x, y, z, pitch, yaw, roll of the first head
    bool motion = false;                        // one scene, heads turning and moving smoothly
    MotionScript script;                        // one scene, people moving as scripted
    double emptyRate = 0.0;                     // share of frames without any person
    double occluderRate = 0.0;                  // chance that a hand covers part of a face
    bool faceVariety = false;                   // widened skulls and faces (widenPersonShape)
    bool bodyVariety = false;                   // bodies placed apart from the heads (varyBodyPlacement)
    bool bodyLean = false;                      // bodies leaning on their own (varyBodyLean)
    bool headPivot = false;                     // heads turning about a joint below them (varyHeadPivot)
    bool neckPitch = false;                     // necks taking a share of the pitch (varyNeckPitch)
    bool uprightNeck = false;                   // necks rising from the body (varyUprightNeck)
    double headWarp = 0.0;                      // mm: heads bent by smooth waves (varyHeadWarp), 0 = none
    double minDistance = 600.0, maxDistance = 2000.0;          // head centre depth, mm
    // degrees, drawn uniformly in +-max
    double maxPitch = fullPoseRange[0], maxYaw = fullPoseRange[1], maxRoll = fullPoseRange[2];
};

// The scene of frame `frame`. Deterministic for the options and the frame.
Scene sampleScene(const SynthOptions& options, const PinholeCamera& camera, int frame);

// The ground truth of a scene: every head centre and its angles.
FrameLabels sceneLabels(const Scene& scene, int frame);
