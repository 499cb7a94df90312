/*
 * Defines the shared result lists that PoseEstimator::estimate appends to.
 */
#include "estimation/frame_results.h"

std::vector<Vote> frameVotes;
std::vector<HeadPose> frameMeans;
std::vector<VoteCluster> frameClusters;
