#pragma once
// The estimator's working memory: its caller owns one and passes it to every run, which reuses
// its storage and threads. One run at a time uses a workspace; runs on other threads take their own.

#include "core/patch_rect.h"
#include "estimation/patch_voting.h"
#include "estimation/worker_arena.h"
#include "forest/joint_integral.h"

struct EstimatorWorkspace {
    WorkerArena workers;   // sized from each run's settings
    PatchRect window;      // the last run's search window
    JointIntegral joint;   // the last run's integrals over it
    VotingScratch voting;
};
