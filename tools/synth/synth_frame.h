#pragma once
// One labelled frame of a synthetic recording.

#include "common/recording.h"
#include "synth/depth_artifacts.h"
#include "synth/scene_sampler.h"

struct SynthFrame {
    cv::Mat depth;  // CV_16UC1, mm
    FrameLabels labels;
};

// The camera the library assumes for a Kinect: ZPD 120, ZPPS 0.1042, principal point (320, 240).
PinholeCamera kinectCamera();

// Renders frame `frame`: the scene from the options' seed, the camera noise from its own
// engine of the same seed and frame; `clean` leaves out every camera artefact.
SynthFrame renderFrame(const SynthOptions& options, const PinholeCamera& camera, const ArtifactSettings& artifacts,
                       bool clean, int frame, bool parallel = false);
