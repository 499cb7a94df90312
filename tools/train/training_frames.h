#pragma once
// The labelled frames of the training recordings and the patches drawn from them.

#include <string>
#include <vector>

#include "common/recording.h"
#include "core/tracker_params.h"
#include "train/patch_sampling.h"

struct TrainingFrame {
    std::string path;     // frame PNG
    FrameLabels labels;
    float focal = 0.0f;   // of its recording's camera
    int width = 640, height = 480;
};

// Lists every frame of the recordings with its labels. Recordings need poses.jsonl with
// one line per frame, in frame order.
bool listTrainingFrames(const std::vector<std::string>& recordings, std::vector<TrainingFrame>& frames,
                        std::string& error);

struct PatchDrawSettings {
    int patchWidth = 80, patchHeight = 80;
    int imagesPerTree = 3000;
    int32_t maxDistance = hostMaxDistance;  // mm, as the tools and the Java host assume
    SamplingSettings sampling;
};

// The patches of tree `tree`: a seeded choice of frames, each frame's patches from its own
// seeded engine, so the set is the same for any number of threads.
bool drawTreePatches(const std::vector<TrainingFrame>& frames, const PatchDrawSettings& settings, uint64_t seed,
                     int tree, PatchSet& patches, std::string& error);
