/*
 * Gathers the training data for leaf refinement: for each labelled head the estimator finds, the
 * numbers of the forest leaves that voted for it and the labelled angles. ForestLeaves provides
 * the numbering and maps a vote back to its leaf through the address of the leaf's variance.
 * collectHeads runs the frames in parallel, and joins the results in frame order once all have
 * finished.
 */
#include "refine/head_collection.h"

#include <mutex>

#include <tbb/parallel_for.h>

#include "acquisition/point_cloud.h"
#include "common/recording.h"
#include "core/estimation_defaults.h"
#include "eval/head_matching.h"

// Numbers run on across trees: with trees of 3 and 2 leaves, treeStart is 0, 3 and the second
// tree's last leaf is number 4. Addresses inside the forest are kept, so it must outlive this
// object and its leaves must not move.
ForestLeaves::ForestLeaves(const RegressionForest& forest) {
    for (const auto& tree : forest.trees) {
        treeStart.push_back(leaves.size());
        for (const TreeLeaf& leaf : tree->leaves) {
            numbers_.emplace(&leaf.variance, static_cast<uint32_t>(leaves.size()));
            leaves.push_back(&leaf);
        }
    }
}

std::vector<LeafAngles> ForestLeaves::angles() const {
    std::vector<LeafAngles> out(leaves.size());
    // The three angles sit in entries 3 to 5 of a leaf's mean.
    for (size_t l = 0; l < leaves.size(); ++l)
        for (int c = 0; c < 3; ++c) out[l][c] = leaves[l]->mean.at<float>(3 + c);
    return out;
}

bool ForestLeaves::numberOf(const float* leafVariance, uint32_t& number) const {
    const auto it = numbers_.find(leafVariance);
    if (it == numbers_.end()) return false;
    number = it->second;
    return true;
}

bool collectHeads(const PoseEstimator& estimator, const ForestLeaves& leaves, const TrackerParams& params,
                  const std::string& recording, std::vector<CollectedHead>& heads, std::string& error) {
    LabelledRecording labelled;
    if (!readLabelledRecording(recording, labelled, error)) return false;
    const std::vector<std::string>& frames = labelled.frames;
    const std::vector<FrameLabels>& labels = labelled.labels;
    const float focal = focalLengthOf(labelled.camera);
    const EstimatorSettings settings = settingsFrom(params, 1);

    // Each task writes only to its own frame's slot, so the results need no lock and their order
    // does not depend on scheduling.
    std::vector<std::vector<CollectedHead>> perFrame(frames.size());
    std::mutex errorMutex;
    std::string firstError;
    tbb::parallel_for(size_t{0}, frames.size(), [&](size_t i) {
        std::string frameError;
        cv::Mat depth, cloud;
        if (!readDepthFrame(frames[i], cloudCols, cloudRows, depth, frameError)) {
            const std::lock_guard<std::mutex> lock(errorMutex);
            // Keeps the first error to arrive, which need not be from the earliest frame. The
            // remaining frames still run.
            if (firstError.empty()) firstError = frameError;
            return;
        }
        shapePointCloud(cloud);
        projectDepthMap(depth.ptr<uint16_t>(), depth.cols, focal, params.maxDistance, cloud);
        std::vector<Vote> votes;
        std::vector<HeadPose> means;
        std::vector<VoteCluster> clusters;
        estimator.estimateInto(cloud, settings, minForegroundProbability, votes, means, clusters);
        // A match holds two indices: head into the frame's labels, and estimate into the means,
        // used here for the cluster at the same position.
        for (const HeadMatch& m : matchHeads(means, labels[i].heads, matchRadius)) {
            CollectedHead head;
            const LabelledHead& labelled = labels[i].heads[static_cast<size_t>(m.head)];
            for (int c = 0; c < 3; ++c) head.label[c] = labelled.angles[c];
            // A leaf that voted several times is listed as often, which later becomes its weight.
            // Votes whose pointer belongs to no numbered leaf are passed over.
            for (const Vote& v : clusters[static_cast<size_t>(m.estimate)]) {
                uint32_t number = 0;
                if (leaves.numberOf(v.leafVariance, number)) head.voteLeaves.push_back(number);
            }
            // A head without any known leaf is dropped, since addHead refuses an empty list.
            if (!head.voteLeaves.empty()) perFrame[i].push_back(std::move(head));
        }
    });
    // Checked before anything is appended, so on failure the caller's heads are unchanged.
    if (!firstError.empty()) {
        error = firstError;
        return false;
    }
    for (auto& frameHeads : perFrame)
        for (CollectedHead& h : frameHeads) heads.push_back(std::move(h));
    return true;
}
