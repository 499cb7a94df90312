#pragma once
// Face-direction errors split by the kind of head: how far it is, how far its pose is from
// frontal, and how many votes its cluster holds. Shows which heads carry the error.

#include <vector>

#include <nlohmann/json.hpp>

#include "common/recording.h"
#include "estimation/head_pose.h"

// Heads whose value falls in [from, to), and the direction errors of the found ones.
struct ErrorBin {
    double from = 0, to = 0;
    int heads = 0;
    std::vector<double> direction;
};

// Bins over a value, split at `edges` (ascending); the first bin starts at 0, the last one is open.
struct BinnedErrors {
    std::vector<ErrorBin> bins;

    explicit BinnedErrors(const std::vector<double>& edges);
    ErrorBin& binOf(double value);
    // [{"from", "to" (null for the open end), "heads", "found", "direction_error_deg"}, ...]
    nlohmann::json summary() const;
};

struct ErrorBreakdown {
    BinnedErrors distance{{900, 1200, 1500, 1800}};   // the labelled centre's depth, mm
    BinnedErrors extreme{{0.33, 0.66, 0.9}};          // poseExtremeness over the full range
    BinnedErrors clusterVotes{{200, 400, 600, 900}};  // votes of a found head's cluster

    // `clusters[i]` holds the votes of `estimates[i]`, as the estimator returns them.
    void addFrame(const std::vector<HeadPose>& estimates, const std::vector<VoteCluster>& clusters,
                  const std::vector<LabelledHead>& heads);
    // {"by_distance_mm": [...], "by_extremeness": [...], "by_cluster_votes": [...]}
    nlohmann::json summary() const;
};
