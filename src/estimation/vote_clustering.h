#pragma once
// Grouping the frame's votes into head candidates, refining them by mean shift, and
// emitting one head pose and one vote cluster per candidate that holds enough votes.

#include <cstdint>
#include <vector>

#include "estimation/estimator_settings.h"
#include "estimation/head_pose.h"

constexpr int maxClusters = 20;
constexpr int maxRefineIterations = 10;

// 55884.9609375 / ratio^2 and 55884.95703125 / ratio^2, rounded to float.
float clusterRadiusSq(float clusterRadiusRatio);
float refineRadiusSq(float refineRadiusRatio);

// round-half-even((trees * headThreshold) / stride^2); negative lets no candidate through.
int64_t voteThreshold(int treeCount, int headThreshold, int stride);

// Appends one pose and one cluster per detected head to `means` and `clusters`.
void clusterVotes(const std::vector<Vote>& votes, int treeCount, const EstimatorSettings& settings,
                  std::vector<HeadPose>& means, std::vector<VoteCluster>& clusters);
