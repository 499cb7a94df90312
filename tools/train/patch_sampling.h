#pragma once
// Picks head and non-head training patches from one labelled frame.

#include <random>

#include "common/recording.h"
#include "estimation/feature_channels.h"
#include "train/patch_set.h"

struct SamplingSettings {
    int headPatches = 20;        // per frame, spread over its heads
    int backgroundPatches = 20;  // per frame; half near the people, half anywhere
    double headRadius = 120.0;   // mm: a patch whose centre point lies this close to a head centre is a head patch
    int attemptsPerPatch = 20;
};

// Adds the patches of one frame to `out` (whose patch size is set). `channels` come from
// buildFeatureChannels on the frame's point cloud; `focal` is the camera's focal length.
void samplePatches(const FeatureChannels& channels, const FrameLabels& labels, float focal,
                   const SamplingSettings& settings, std::mt19937_64& engine, PatchSet& out);
