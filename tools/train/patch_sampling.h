#pragma once
// Picks head and non-head training patches from one labelled frame.

#include <array>
#include <random>

#include "common/recording.h"
#include "estimation/feature_channels.h"
#include "train/patch_set.h"

struct SamplingSettings {
    int headPatches = 20;        // per frame, spread over its heads
    int backgroundPatches = 20;  // per frame; half near the people, half anywhere
    double headRadius = 120.0;   // mm: a patch whose centre point lies this close to a head centre is a head patch
    // mm beyond headRadius in which a patch is neither: a non-head patch's centre point lies farther
    // than headRadius + backgroundMargin from every head centre (neck and hairline patches look
    // like the head patches next to them).
    double backgroundMargin = 0.0;
    int attemptsPerPatch = 20;
    // Far-from-frontal heads get more head patches, so that the leaves do not pull their poses
    // towards the frontal one: a head's patches scale by 1 + extremeWeight x its poseExtremeness
    // over poseRange.
    double extremeWeight = 0.0;
    std::array<double, 3> poseRange = fullPoseRange;  // pitch, yaw, roll, degrees
};

// The most patches samplePatches adds for a frame with these labels.
size_t mostPatches(const FrameLabels& labels, const SamplingSettings& settings);

// Adds the patches of one frame to `out` (whose patch size is set). `channels` come from
// buildFeatureChannels on the frame's point cloud; `focal` is the camera's focal length.
void samplePatches(const FeatureChannels& channels, const FrameLabels& labels, float focal,
                   const SamplingSettings& settings, std::mt19937_64& engine, PatchSet& out);
