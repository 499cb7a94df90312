#pragma once
// The startup sequence and the guard that lets one tracker run per process.

class PoseEstimator;
struct EstimatorWorkspace;

// Results of the starting entry points besides the main loop's 0.
constexpr int startForestFailed = 1;  // the forest could not be loaded; a retry may start again
constexpr int startRefused = 2;       // another start is in progress or the tracker runs
constexpr int startBadArgument = 3;   // Java passed a null string

// Created by the second stage of startTracker and never released.
extern PoseEstimator* poseEstimator;
// The main loop's working memory for the estimator: created on first use, never released.
EstimatorWorkspace& trackerWorkspace();

// Takes the process's single start for the calling thread. False, with a message on
// standard error, while another start holds it.
bool claimTrackerStart();

// The four stages: resultMutex, the forest, the depth camera, the main loop. The caller
// holds the claim. Returns 1 (and gives the claim back) when the forest cannot be loaded;
// otherwise does not return while the process lives.
int startTracker();
