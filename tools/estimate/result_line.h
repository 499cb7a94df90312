#pragma once
// One JSON Lines record per frame: votes, heads (pose, published direction, cluster size), time;
// with a tracker, also each head's track id and smoothed centre and direction.

#include <string>
#include <vector>

#include "estimation/head_pose.h"
#include "tracking/head_tracker.h"

// `tracker`, when given, has just been updated with these heads. A head whose track is not
// confirmed yet has a null id; one the tracker passed over has null smoothed values too.
std::string resultLine(const std::string& frame, size_t voteCount, const std::vector<HeadPose>& means,
                       const std::vector<VoteCluster>& clusters, double milliseconds,
                       const HeadTracker* tracker = nullptr);
