#include "estimation/pose_estimator.h"

#include <algorithm>
#include <iostream>
#include <utility>

#include "acquisition/point_cloud.h"
#include "core/tracker_params.h"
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
    packed_.reset();
    forest_ = std::make_unique<RegressionForest>(treeCount);
    if (!forest_->loadTrees(treePathPrefix, progress)) return false;
    useForest(std::move(forest_));
    return true;
}

void PoseEstimator::useForest(std::unique_ptr<RegressionForest> forest) {
    forest_ = std::move(forest);
    packed_ = std::make_unique<PackedForest>(*forest_);
}

void PoseEstimator::estimate(float minForegroundProbability, EstimatorWorkspace& workspace) {
    estimateInto(pointCloud, settingsFromTrackerParams(), minForegroundProbability, workspace, frameVotes, frameMeans,
                 frameClusters);
}

void PoseEstimator::estimateInto(const cv::Mat& cloud, const EstimatorSettings& settings,
                                 float minForegroundProbability, EstimatorWorkspace& workspace,
                                 std::vector<Vote>& votes, std::vector<HeadPose>& means,
                                 std::vector<VoteCluster>& clusters) const {
    // A forest that failed to load is never descended.
    if (!packed_ || cloud.empty() || cloud.type() != CV_32FC3) return;
    const RegressionTree& first = *forest_->trees.front();

    EstimatorSettings run = settings;
    run.stride = std::max(1, run.stride);  // a stride below 1 would never leave the first row

    // Inside the arena from the first parallel loop to the last, so its threads stay with the run.
    workspace.workers.resize(run.threads);
    workspace.workers.run([&] {
        buildWindowIntegral(cloud, first.patchWidth, first.patchHeight, workspace.workers, workspace.window,
                            workspace.joint);
        const PatchGrid grid{workspace.window, first.patchWidth, first.patchHeight, run.stride};
        votePatches(*packed_, {cloud, workspace.joint}, grid, run.maxVariance, minForegroundProbability,
                    workspace.workers, workspace.voting, votes);
    });

    clusterVotes(votes, static_cast<int>(forest_->trees.size()), run, means, clusters);
}

void PoseEstimator::estimateInto(const cv::Mat& cloud, const EstimatorSettings& settings,
                                 float minForegroundProbability, std::vector<Vote>& votes, std::vector<HeadPose>& means,
                                 std::vector<VoteCluster>& clusters) const {
    EstimatorWorkspace workspace;
    estimateInto(cloud, settings, minForegroundProbability, workspace, votes, means, clusters);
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
