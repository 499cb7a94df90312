#pragma once
// Matching estimated heads to labelled ones, and the errors of a matched estimate.

#include <vector>

#include "common/recording.h"
#include "estimation/head_pose.h"

// Distance in mm between an estimated and a labelled centre.
double centreDistance(const HeadPose& estimate, const LabelledHead& head);

struct HeadMatch {
    int estimate = 0;  // index into the estimates
    int head = 0;      // index into the labelled heads
    double distance = 0;  // between the centres, mm
};

// mm between an estimated and a labelled centre for the estimate to count as that head.
constexpr double matchRadius = 100.0;

// Pairs every estimate whose centre lies within `maxDistance` mm of a labelled centre,
// nearest pairs first, each estimate and each head used at most once.
std::vector<HeadMatch> matchHeads(const std::vector<HeadPose>& estimates, const std::vector<LabelledHead>& heads,
                                  double maxDistance);

struct PoseErrors {
    double centre = 0;     // mm
    double direction = 0;  // degrees between the face directions
    double pitch = 0, yaw = 0, roll = 0;  // absolute angle differences, degrees
};

PoseErrors poseErrors(const HeadPose& estimate, const LabelledHead& head);

// Angle in degrees between the face directions of two poses (through the publication math).
double directionAngle(const HeadPose& a, const HeadPose& b);
