#pragma once
// One-to-one pairing of tracks with detections at the least total centre distance.

#include <vector>

// distances[t][d]: mm between the predicted centre of track t and detection d. Returns, for
// each track, the detection it takes or -1. Pairs farther apart than `gateMm` are never made;
// among the rest the assignment minimises the summed distance, each unpaired track and each
// unpaired detection costing `gateMm`, so two close heads are not swapped by a greedy choice.
std::vector<int> assignDetections(const std::vector<std::vector<double>>& distances, double gateMm);
