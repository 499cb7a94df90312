#pragma once
// The estimator's heads as the tracker takes them: centre, the unit face direction that
// getHeadPose hands out, and the size of the vote cluster.

#include <vector>

#include "estimation/head_pose.h"
#include "tracking/head_tracker.h"

// One detection per mean; clusters[k] gives the votes of means[k] (0 when it is missing).
std::vector<HeadDetection> headDetections(const std::vector<HeadPose>& means, const std::vector<VoteCluster>& clusters);
