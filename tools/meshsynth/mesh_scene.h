#pragma once
// Scenes of mesh people in front of the camera, frame by frame, with their labels.

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include <opencv2/core.hpp>

#include "common/recording.h"
#include "meshsynth/depth_raster.h"
#include "meshsynth/sensor_model.h"
#include "meshsynth/triangle_mesh.h"

enum class SweepAxis { none = -1, pitch = 0, yaw = 1, roll = 2 };

struct MeshSceneOptions {
    int frames = 1;
    uint64_t seed = 0;
    int people = 1;
    std::optional<std::array<double, 6>> pose;  // first head: X, Y, Z (mm), pitch, yaw, roll (deg)
    SweepAxis sweep = SweepAxis::none;           // first head: one angle from sweepFrom to sweepTo
    double sweepFrom = 0, sweepTo = 0;
    bool newPeople = false;  // a new person every frame also in sweeps and fixed poses
    double maxPitch = 60, maxYaw = 75, maxRoll = 40;  // random poses within +-
    double minDistance = 600, maxDistance = 2000;     // head depth, mm
    double shouldersRate = 0.25;  // chance of shoulders only instead of a torso
    double wallRate = 0.7;        // chance of a wall behind the people
    bool clean = false;           // ideal depth, no camera artefacts
    // Replace the drawn heads (head frame, centred): each person takes one of them, drawn from
    // its own stream when there are several.
    std::vector<const TriangleMesh*> headMeshes;
    bool headMorph = false;  // each person a morph of their mesh (head_morph.h)
};

// Where the first head sits in sweeps and fixed poses without --pose.
constexpr std::array<double, 3> defaultSweepCentre{0, 0, 1000};

struct MeshFrame {
    cv::Mat depth;  // CV_16UC1, mm
    FrameLabels labels;
};

// Where a person's parts go: the head turned by its labelled angles about its centre, the
// neck and torso hanging upright from the head's pivot, leaning on their own and turning a
// quarter of the head's yaw.
struct PersonPlacement {
    cv::Matx33d headRotation, bodyRotation;
    cv::Vec3d centre, neckTop;
};
PersonPlacement placePerson(const std::array<double, 3>& centre, const std::array<double, 3>& angles,
                            const cv::Vec3d& pivot, std::mt19937_64& engine);

// Frame `index` of the recording the options describe; the same for the same options.
MeshFrame renderMeshFrame(const MeshSceneOptions& options, const DepthCamera& camera, int index);
