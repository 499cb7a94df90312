/*
 * Loads a forest and runs the whole estimate on a cloud. Loading keeps two forms: the trees as
 * read, which supply patch size and tree count, and the packed form that voting descends. A run
 * builds the window and integrals, lets the patches vote, then clusters the votes into head poses.
 * Nothing here clears the output lists, so callers empty them between frames.
 */
#include "estimation/pose_estimator.h"

#include <algorithm>
#include <iostream>

#include "acquisition/point_cloud.h"
#include "core/tracker_params.h"
#include "estimation/feature_channels.h"
#include "estimation/frame_results.h"
#include "estimation/patch_voting.h"
#include "estimation/vote_clustering.h"
#include "estimation/window_integral.h"

int estimatorThreads = 0;

bool PoseEstimator::loadForest(const char* treePathPrefix, int treeCount, std::ostream& progress) {
    if (treeCount < minTreeCount || treeCount > maxTreeCount) {
        std::cerr << "tree count " << treeCount << " is outside " << minTreeCount << ".." << maxTreeCount << std::endl;
        return false;
    }
    // Dropped before loading, so after a failed load packed_ is null and estimateInto returns at
    // once.
    packed_.reset();
    forest_ = std::make_unique<RegressionForest>(treeCount);
    if (!forest_->loadTrees(treePathPrefix, progress)) return false;
    packed_ = std::make_unique<PackedForest>(*forest_);
    return true;
}

void PoseEstimator::estimate(float minForegroundProbability) {
    estimateInto(pointCloud, settingsFromTrackerParams(), minForegroundProbability, frameVotes, frameMeans,
                 frameClusters);
}

void PoseEstimator::estimateInto(const cv::Mat& cloud, const EstimatorSettings& settings,
                                 float minForegroundProbability, std::vector<Vote>& votes, std::vector<HeadPose>& means,
                                 std::vector<VoteCluster>& clusters) const {
    // A forest that failed to load is never descended.
    if (!packed_ || cloud.empty() || cloud.type() != CV_32FC3) return;
    // The first tree's patch size serves for the whole forest.
    const RegressionTree& first = *forest_->trees.front();

    EstimatorSettings run = settings;
    run.stride = std::max(1, run.stride);  // a stride below 1 would never leave the first row

    // Reused from run to run on the calling thread; every run recomputes all of it.
    thread_local FeatureChannels channels;
    // The quick path declines a cloud with a negative or NaN depth, and the full channels are
    // built instead. Both fill searchWindow and joint; the other channels are refreshed only by
    // the second.
    if (!buildWindowIntegral(cloud, first.patchWidth, first.patchHeight, run.threads, channels.searchWindow,
                             channels.joint))
        buildFeatureChannels(cloud, first.patchWidth, first.patchHeight, channels);

    const PatchGrid grid{channels.searchWindow, first.patchWidth, first.patchHeight, run.stride};
    votePatches(*packed_, {cloud, channels.joint}, grid, run.maxVariance, minForegroundProbability, run.threads,
                votes);

    // Takes run, not settings, because the vote threshold divides by the stride squared: 10 trees,
    // 400 votes, stride 5 give 4000 / 25 = 160.
    clusterVotes(votes, static_cast<int>(forest_->trees.size()), run, means, clusters);
}

EstimatorSettings settingsFrom(const TrackerParams& params, int threads) {
    EstimatorSettings s;
    s.maxVariance = params.maxVariance;
    s.clusterRadiusRatio = params.clusterRadiusRatio;
    s.refineRadiusRatio = params.refineRadiusRatio;
    s.stride = std::max(1, params.stride);
    s.headThreshold = params.headThreshold;
    s.threads = threads;
    return s;
}

EstimatorSettings settingsFromTrackerParams() { return settingsFrom(trackerParams, estimatorThreads); }
