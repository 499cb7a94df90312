#include "estimation/vote_clustering.h"

#include <cmath>

namespace {

struct Candidate {
    HeadPose sum{};   // sum of the members' poses, accumulated in member order
    HeadPose mean{};  // running mean
    std::vector<size_t> members;
};

float squaredDistance(const HeadPose& a, const HeadPose& b) {
    float d2 = 0.0f;
    for (int k = 0; k < 3; ++k) {
        const float d = a[k] - b[k];
        d2 += d * d;
    }
    return d2;
}

// Sum in member order from 0, divided by the count (at least 1).
HeadPose meanOf(const std::vector<Vote>& votes, const std::vector<size_t>& members) {
    HeadPose sum{};
    for (size_t i : members)
        for (int k = 0; k < 6; ++k) sum[k] += votes[i].pose[k];
    const float n = members.empty() ? 1.0f : static_cast<float>(members.size());
    for (float& s : sum) s /= n;
    return sum;
}

// Stage A: every vote joins the first candidate whose running mean is within the radius.
// The running sum is kept in member order, so sum / count equals the mean recomputed from scratch.
void groupVotes(const std::vector<Vote>& votes, float radiusSq, std::vector<Candidate>& candidates) {
    for (size_t i = 0; i < votes.size(); ++i) {
        const HeadPose& pose = votes[i].pose;
        bool joined = false;
        for (Candidate& c : candidates) {
            if (squaredDistance(pose, c.mean) < radiusSq) {
                c.members.push_back(i);
                const float n = static_cast<float>(c.members.size());
                for (int k = 0; k < 6; ++k) {
                    c.sum[k] += pose[k];
                    c.mean[k] = c.sum[k] / n;
                }
                joined = true;
                break;
            }
        }
        if (!joined && candidates.size() < static_cast<size_t>(maxClusters)) {
            Candidate c;
            for (int k = 0; k < 6; ++k) c.sum[k] += pose[k];
            c.mean = pose;
            c.members.push_back(i);
            candidates.push_back(std::move(c));
        }
    }
}

// Stage B: mean shift of the candidate's own members; returns the members of the last pass.
std::vector<size_t> refineCandidate(const std::vector<Vote>& votes, const Candidate& c, float radiusSq) {
    HeadPose m = c.mean;
    std::vector<size_t> pass;
    for (int iteration = 0; iteration < maxRefineIterations; ++iteration) {
        HeadPose sum{};
        pass.clear();
        for (size_t i : c.members) {
            if (squaredDistance(votes[i].pose, m) < radiusSq) {
                for (int k = 0; k < 6; ++k) sum[k] += votes[i].pose[k];
                pass.push_back(i);
            }
        }
        const float n = pass.empty() ? 1.0f : static_cast<float>(pass.size());
        HeadPose next;
        for (int k = 0; k < 6; ++k) next[k] = sum[k] / n;
        const float shiftSq = squaredDistance(next, m);
        m = next;
        if (shiftSq < 1.0f) break;
    }
    return pass;
}

}  // namespace

float clusterRadiusSq(float clusterRadiusRatio) {
    const double r = clusterRadiusRatio;
    return static_cast<float>(55884.9609375 / (r * r));
}

float refineRadiusSq(float refineRadiusRatio) {
    const double r = refineRadiusRatio;
    return static_cast<float>(55884.95703125 / (r * r));
}

int64_t voteThreshold(int treeCount, int headThreshold, int stride) {
    const double s = stride;
    const double value = (static_cast<double>(treeCount) * static_cast<double>(headThreshold)) / (s * s);
    return static_cast<int64_t>(std::nearbyint(value));
}

void clusterVotes(const std::vector<Vote>& votes, int treeCount, const EstimatorSettings& settings,
                  std::vector<HeadPose>& means, std::vector<VoteCluster>& clusters) {
    const int64_t threshold = voteThreshold(treeCount, settings.headThreshold, settings.stride);
    if (threshold < 0 || votes.empty()) return;  // a negative threshold, taken as unsigned, admits nothing
    const size_t minVotes = static_cast<size_t>(threshold);

    std::vector<Candidate> candidates;
    groupVotes(votes, clusterRadiusSq(settings.clusterRadiusRatio), candidates);

    const float refineSq = refineRadiusSq(settings.refineRadiusRatio);
    std::vector<std::vector<size_t>> refined;
    for (const Candidate& c : candidates)
        if (c.members.size() > minVotes) refined.push_back(refineCandidate(votes, c, refineSq));

    for (const std::vector<size_t>& members : refined) {
        // An empty list (possible only with a threshold of 0) holds no head.
        if (members.empty() || members.size() < minVotes) continue;
        means.push_back(meanOf(votes, members));
        VoteCluster cluster;
        cluster.reserve(members.size());
        for (size_t i : members) cluster.push_back(votes[i]);
        clusters.push_back(std::move(cluster));
    }
}
