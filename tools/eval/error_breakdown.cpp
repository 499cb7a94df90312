/*
 * Sorts direction errors into bins by head distance, pose extremeness and cluster size. Each
 * labelled head is counted in the first two whether or not it was found, while the vote bins can
 * only hold found heads, because a missed head has no cluster.
 */
#include "eval/error_breakdown.h"

#include <cmath>

#include "eval/error_summary.h"
#include "eval/head_matching.h"

// Edges {200, 400} give [0, 200), [200, 400) and [400, infinity), always one bin more than edges.
BinnedErrors::BinnedErrors(const std::vector<double>& edges) {
    double from = 0;
    for (double to : edges) {
        bins.push_back({from, to, 0, {}});
        from = to;
    }
    bins.push_back({from, INFINITY, 0, {}});
}

// The first bin whose upper end exceeds the value wins, so 400 lands in the bin that starts at 400
// and a negative value in the first.
ErrorBin& BinnedErrors::binOf(double value) {
    for (ErrorBin& bin : bins)
        if (value < bin.to) return bin;
    return bins.back();  // a NaN
}

nlohmann::json BinnedErrors::summary() const {
    nlohmann::json out = nlohmann::json::array();
    for (const ErrorBin& bin : bins)
        out.push_back({{"from", bin.from},
                       {"to", std::isinf(bin.to) ? nlohmann::json(nullptr) : nlohmann::json(bin.to)},
                       {"heads", bin.heads},
                       {"found", bin.direction.size()},
                       {"direction_error_deg", describeJson(bin.direction)}});
    return out;
}

void ErrorBreakdown::addFrame(const std::vector<HeadPose>& estimates, const std::vector<VoteCluster>& clusters,
                              const std::vector<LabelledHead>& heads) {
    // Points into `matches`, which must stay unchanged while the loop runs; null marks a missed
    // head.
    std::vector<const HeadMatch*> matchOf(heads.size(), nullptr);
    const std::vector<HeadMatch> matches = matchHeads(estimates, heads, matchRadius);
    for (const HeadMatch& m : matches) matchOf[static_cast<size_t>(m.head)] = &m;
    for (size_t h = 0; h < heads.size(); ++h) {
        ErrorBin& byDistance = distance.binOf(heads[h].centre[2]);
        ErrorBin& byExtreme = extreme.binOf(poseExtremeness(heads[h].angles, fullPoseRange));
        // Counted before the match is checked, so that heads minus found gives the misses of a
        // bin.
        ++byDistance.heads, ++byExtreme.heads;
        const HeadMatch* m = matchOf[h];
        if (!m) continue;
        const size_t e = static_cast<size_t>(m->estimate);
        const double error = poseErrors(estimates[e], heads[h]).direction;
        byDistance.direction.push_back(error);
        byExtreme.direction.push_back(error);
        if (e < clusters.size()) {
            ErrorBin& byVotes = clusterVotes.binOf(static_cast<double>(clusters[e].size()));
            ++byVotes.heads;
            byVotes.direction.push_back(error);
        }
    }
}

nlohmann::json ErrorBreakdown::summary() const {
    return {{"by_distance_mm", distance.summary()},
            {"by_extremeness", extreme.summary()},
            {"by_cluster_votes", clusterVotes.summary()}};
}
