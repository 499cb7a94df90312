/*
 * Turns a point cloud into head poses in two steps. Patches slid over a window around the valid
 * points collect votes from the forest's leaves; the votes are then grouped greedily, and groups
 * above a threshold are refined by mean shift into one mean and one cluster per head. Candidates
 * and refined lists hold pointers into the caller's vote vector, so it must stay unchanged while
 * clustering runs. Results are appended to the output vectors, not written over them.
 */
#pragma once
// A literal, unoptimised estimator for comparison: voting through collectLeaves and the
// clustering with the running mean recomputed from all members at every join.

#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "estimation/estimator_settings.h"
#include "estimation/head_pose.h"
#include "forest/tree_descent.h"

namespace reference {

// Only the first three components count; the angles are ignored.
inline float distanceSq(const HeadPose& a, const HeadPose& b) {
    float d = 0.0f;
    d += (a[0] - b[0]) * (a[0] - b[0]);
    d += (a[1] - b[1]) * (a[1] - b[1]);
    d += (a[2] - b[2]) * (a[2] - b[2]);
    return d;
}

inline HeadPose meanOf(const std::vector<const Vote*>& members) {
    HeadPose sum{};
    for (const Vote* v : members)
        for (int k = 0; k < 6; ++k) sum[k] += v->pose[k];
    // An empty list divides by 1 and gives the zero pose instead of NaN; cluster meets this when a
    // refinement pass keeps no vote.
    const float n = members.empty() ? 1.0f : float(members.size());
    for (int k = 0; k < 6; ++k) sum[k] = sum[k] / n;
    return sum;
}

struct Candidate {
    HeadPose mean;
    std::vector<const Vote*> members;
};

// Stage A with the mean recomputed from scratch at every join (quadratic).
inline std::vector<Candidate> group(const std::vector<Vote>& votes, float radiusSq) {
    std::vector<Candidate> candidates;
    for (const Vote& v : votes) {
        bool joined = false;
        for (Candidate& c : candidates) {
            // A vote joins the first candidate in creation order that is near enough, not the
            // nearest one, so the order of the votes affects the groups. Once 20 candidates exist,
            // a vote that fits none is dropped.
            if (distanceSq(v.pose, c.mean) < radiusSq) {
                c.members.push_back(&v);
                c.mean = meanOf(c.members);
                joined = true;
                break;
            }
        }
        if (!joined && candidates.size() < 20) candidates.push_back({v.pose, {&v}});
    }
    return candidates;
}

inline void cluster(const std::vector<Vote>& votes, int trees, const EstimatorSettings& s,
                    std::vector<HeadPose>& means, std::vector<VoteCluster>& clusters) {
    const double t = std::nearbyint(double(trees) * double(s.headThreshold) / (double(s.stride) * double(s.stride)));
    // Must come before the conversion to size_t, which cannot hold a negative value. A result of
    // -0.25 has already rounded to zero and goes on with threshold 0.
    if (t < 0) return;
    const size_t threshold = size_t(t);
    const float groupSq = float(55884.9609375 / (double(s.clusterRadiusRatio) * double(s.clusterRadiusRatio)));
    // The numerator is one float step below the one above; at ratio 6 the other one would give the
    // next float up and could change which votes are kept.
    const float refineSq = float(55884.95703125 / (double(s.refineRadiusRatio) * double(s.refineRadiusRatio)));
    std::vector<std::vector<const Vote*>> refined;
    for (const Candidate& c : group(votes, groupSq)) {
        if (c.members.size() <= threshold) continue;
        HeadPose m = c.mean;
        std::vector<const Vote*> pass;
        for (int it = 0; it < 10; ++it) {
            pass.clear();
            // Each pass picks again from the whole candidate, so a vote dropped earlier can return
            // as the mean moves.
            for (const Vote* v : c.members)
                if (distanceSq(v->pose, m) < refineSq) pass.push_back(v);
            const HeadPose next = meanOf(pass);
            const float shift = distanceSq(next, m);
            m = next;
            if (shift < 1.0f) break;
        }
        refined.push_back(pass);
    }
    for (const auto& members : refined) {
        if (members.empty() || members.size() < threshold) continue;
        means.push_back(meanOf(members));
        VoteCluster vc;
        for (const Vote* v : members) vc.push_back(*v);
        clusters.push_back(vc);
    }
}

inline void estimate(const RegressionForest& forest, const cv::Mat& cloud, const EstimatorSettings& s, float minFg,
                     std::vector<Vote>& votes, std::vector<HeadPose>& means, std::vector<VoteCluster>& clusters) {
    const int pw = forest.trees[0]->patchWidth, ph = forest.trees[0]->patchHeight;
    // Search window
    int minX = cloud.cols, minY = cloud.rows, maxX = 0, maxY = 0;
    for (int r = 0; r < cloud.rows; ++r)
        for (int c = 0; c < cloud.cols; ++c)
            if (cloud.at<cv::Vec3f>(r, c)[2] > 0) {
                minX = std::min(minX, c), minY = std::min(minY, r);
                maxX = std::max(maxX, c), maxY = std::max(maxY, r);
            }
    const int wx = std::min(cloud.cols - 1, std::max(0, minX - pw / 2));
    const int wy = std::min(cloud.rows - 1, std::max(0, minY - ph / 2));
    // The width is not reduced when the left side is clamped. A lone valid point away from the
    // borders gives ww == pw, for which the voting loop visits no patch.
    const int ww = std::max(0, std::min(maxX - minX + pw, cloud.cols - wx));
    const int wh = std::max(0, std::min(maxY - minY + ph, cloud.rows - wy));
    // Channels and integrals
    cv::Mat xyz[3];
    cv::split(cloud, xyz);
    cv::Mat depthIntegral, mask, maskIntegral;
    cv::integral(xyz[2], depthIntegral, -1);
    cv::threshold(xyz[2], mask, 10.0, 1.0, cv::THRESH_BINARY);
    cv::integral(mask, maskIntegral, -1);
    const std::vector<cv::Mat> channels{depthIntegral};
    // Voting
    for (int y = wy; y < wy + wh - ph; y += s.stride)
        for (int x = wx; x < wx + ww - pw; x += s.stride) {
            const cv::Vec3f p = cloud.at<cv::Vec3f>(y + ph / 2, x + pw / 2);
            if (xyz[2].at<float>(y + ph / 2, x + pw / 2) <= 0) continue;
            const PatchRect patch{x, y, pw, ph};
            // The integer division rounds down: a 5 x 7 patch gives 35 / 10 = 3, so it needs at
            // least 4 mask points.
            if (rectangleSum(maskIntegral, patch) <= pw * ph / 10) continue;
            for (const TreeLeaf* leaf : collectLeaves(forest, channels, maskIntegral, patch)) {
                if (leaf->foregroundProbability < minFg || leaf->variance > s.maxVariance) continue;
                Vote v;
                for (int k = 0; k < 3; ++k) v.pose[k] = leaf->mean.at<float>(k) + p[k];
                for (int k = 3; k < 6; ++k) v.pose[k] = leaf->mean.at<float>(k);
                // Points into the leaf, so the votes and the clusters copied from them must not
                // outlive it.
                v.leafVariance = &leaf->variance;
                v.leafProbability = &leaf->foregroundProbability;
                votes.push_back(v);
            }
        }
    cluster(votes, int(forest.trees.size()), s, means, clusters);
}

}  // namespace reference
