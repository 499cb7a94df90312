#pragma once
// One JSON Lines record per frame: votes, heads (pose, published direction, cluster size), time.

#include <string>
#include <vector>

#include "estimation/head_pose.h"

std::string resultLine(const std::string& frame, size_t voteCount, const std::vector<HeadPose>& means,
                       const std::vector<VoteCluster>& clusters, double milliseconds);
