#pragma once
// The current frame's results, written by the frame cycle and read by the display pass.

#include <vector>

#include "estimation/head_pose.h"

extern std::vector<Vote> frameVotes;           // every vote of the frame, in sampling order
extern std::vector<HeadPose> frameMeans;       // one pose per detected head
extern std::vector<VoteCluster> frameClusters; // entry k: the votes whose mean is frameMeans[k]
