// The estimator on arbitrary depth maps with a small fixed forest.
//
// Input: eight bytes of settings, then 16-bit little-endian depths (mm) that fill the
// depth map block by block, repeated when the input is short. The map is the camera's
// 640 x 480 when the settings ask for it, else 160 x 120, which runs sixteen times faster
// through the same code.
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/point_cloud.h"
#include "common/tree_writer.h"
#include "core/estimation_defaults.h"
#include "estimation/pose_estimator.h"
#include "estimation/vote_clustering.h"
#include "fuzz_entries.h"
#include "fuzz_support.h"

namespace {

constexpr int patchSize = 16;

TreeLeaf leaf(float probability, std::vector<float> mean, float variance) {
    TreeLeaf l;
    l.foregroundProbability = probability;
    l.mean = cv::Mat(mean, true).reshape(1, 6);
    l.variance = variance;
    return l;
}

TreeNode split(int x1, int y1, int x2, int y2, int w, int h, int threshold) {
    TreeNode n;
    n.x1 = x1, n.y1 = y1, n.x2 = x2, n.y2 = y2, n.w1 = w, n.h1 = h, n.w2 = w, n.h2 = h;
    n.threshold = threshold;
    return n;
}

TreeNode end(int leafIndex) {
    TreeNode n;
    n.leafIndex = leafIndex;
    return n;
}

// Tree 0: depth 2, left half against right half, then top against bottom.
// Tree 1: depth 1 with a smaller patch, centre against the corner.
const PoseEstimator& fixedForest() {
    static PoseEstimator estimator = [] {
        RegressionTree a;
        a.depth = 2;
        a.patchWidth = a.patchHeight = patchSize;
        a.nodes = {split(0, 0, 8, 0, 8, 16, 0),  split(0, 0, 0, 8, 16, 8, 20), split(0, 0, 0, 8, 16, 8, -20),
                   end(0),                        end(1),                       end(2),
                   end(3)};
        a.leaves = {leaf(1.0f, {0, 0, 80, 10, -5, 0}, 100.0f), leaf(1.0f, {30, -20, 120, 0, 20, 5}, 400.0f),
                    leaf(0.5f, {0, 0, 0, 0, 0, 0}, 10.0f), leaf(1.0f, {-40, 10, 60, -10, 0, 30}, 2000.0f)};
        RegressionTree b;
        b.depth = 1;
        b.patchWidth = b.patchHeight = 12;
        b.nodes = {split(4, 4, 0, 0, 4, 4, 5), end(0), end(1)};
        b.leaves = {leaf(1.0f, {5, 5, 90, 0, 0, 0}, 50.0f), leaf(1.0f, {-5, 0, 100, 45, 0, -45}, 900.0f)};

        std::string error;
        const std::string prefix = scratchDirectory() + "/tree";
        if (!writeTreeFile(prefix + "000.data", a, error) || !writeTreeFile(prefix + "001.data", b, error))
            fuzzFailure(error.c_str(), __FILE__, __LINE__);
        PoseEstimator e;
        if (!e.loadForest(prefix.c_str(), 2)) fuzzFailure("the fixed forest loads", __FILE__, __LINE__);
        return e;
    }();
    return estimator;
}

struct FrameInput {
    int rows = 0;
    int cols = 0;
    EstimatorSettings settings;
    int32_t maxDistance = 0;
    float focalLength = 0.0f;
    std::vector<uint16_t> depth;
};

FrameInput decode(const uint8_t* data, size_t size) {
    uint8_t head[8] = {};
    std::memcpy(head, data, size < 8 ? size : 8);
    FrameInput in;
    in.settings.stride = head[0] % 12;  // 0 must be handled like 1
    in.settings.headThreshold = static_cast<int8_t>(head[1]) * 4;
    in.settings.maxVariance = head[2] * 10.0f;
    in.settings.clusterRadiusRatio = head[3] / 32.0f;  // 0 gives an infinite radius
    in.settings.refineRadiusRatio = head[4] / 16.0f;
    in.settings.threads = head[6] & 0x80 ? 2 : 1;
    in.maxDistance = head[5] * 64;
    in.focalLength = head[7] * 4.0f;  // 0: no valid point
    const int block = 1 + head[6] % 32;
    const bool cameraSize = head[6] & 0x40;
    in.rows = cameraSize ? cloudRows : cloudRows / 4;
    in.cols = cameraSize ? cloudCols : cloudCols / 4;

    in.depth.assign(static_cast<size_t>(in.rows) * in.cols, 0);
    const size_t values = size > 8 ? (size - 8) / 2 : 0;
    if (values == 0) return in;
    const int blocksPerRow = (in.cols + block - 1) / block;
    for (int r = 0; r < in.rows; ++r)
        for (int c = 0; c < in.cols; ++c) {
            const size_t k = static_cast<size_t>((r / block) * blocksPerRow + c / block) % values;
            in.depth[static_cast<size_t>(r) * in.cols + c] =
                static_cast<uint16_t>(data[8 + 2 * k] | data[8 + 2 * k + 1] << 8);
        }
    return in;
}

bool sameVotes(const std::vector<Vote>& a, const std::vector<Vote>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].pose != b[i].pose || a[i].leafVariance != b[i].leafVariance) return false;
    return true;
}

}  // namespace

FuzzOutcome fuzzEstimator(const uint8_t* data, size_t size) {
    const PoseEstimator& estimator = fixedForest();
    const FrameInput in = decode(data, size);
    cv::Mat cloud(in.rows, in.cols, CV_32FC3);
    projectDepthMap(in.depth.data(), in.cols, in.focalLength, in.maxDistance, cloud);

    std::vector<Vote> votes;
    std::vector<HeadPose> means;
    std::vector<VoteCluster> clusters;
    estimator.estimateInto(cloud, in.settings, minForegroundProbability, votes, means, clusters);

    for (const Vote& v : votes) {
        FUZZ_CHECK(v.leafProbability != nullptr && *v.leafProbability >= minForegroundProbability);
        FUZZ_CHECK(v.leafVariance != nullptr && *v.leafVariance <= in.settings.maxVariance);
    }
    FUZZ_CHECK(means.size() == clusters.size());
    FUZZ_CHECK(means.size() <= static_cast<size_t>(maxClusters));
    // Entry k of the means is the mean of exactly the votes of cluster k.
    for (size_t k = 0; k < means.size(); ++k) {
        HeadPose sum{};
        for (const Vote& v : clusters[k])
            for (int e = 0; e < 6; ++e) sum[e] += v.pose[e];
        const float n = clusters[k].empty() ? 1.0f : static_cast<float>(clusters[k].size());
        for (int e = 0; e < 6; ++e) FUZZ_CHECK(sum[e] / n == means[k][e]);
    }
    // Voting on worker threads gives the serial result.
    if (in.settings.threads != 1) {
        EstimatorSettings serial = in.settings;
        serial.threads = 1;
        std::vector<Vote> serialVotes;
        std::vector<HeadPose> serialMeans;
        std::vector<VoteCluster> serialClusters;
        estimator.estimateInto(cloud, serial, minForegroundProbability, serialVotes, serialMeans, serialClusters);
        FUZZ_CHECK(sameVotes(votes, serialVotes));
        FUZZ_CHECK(means == serialMeans);
    }
    return means.empty() ? FuzzOutcome::Refused : FuzzOutcome::Accepted;
}
