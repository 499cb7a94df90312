#pragma once
// The per-frame estimator: setup, dense patch voting, clustering into head poses.

#include <iostream>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "estimation/estimator_settings.h"
#include "estimation/head_pose.h"
#include "forest/packed_forest.h"
#include "forest/regression_forest.h"

struct TrackerParams;

class PoseEstimator {
public:
    // Creates a forest of `treeCount` slots and loads it from the prefix, the trees' progress
    // lines on `progress`. Refuses (message on standard error) a tree count outside
    // minTreeCount..maxTreeCount and forests with a later tree whose patch is larger than
    // the first tree's.
    bool loadForest(const char* treePathPrefix, int treeCount, std::ostream& progress = std::cout);

    // One run on the module-level point cloud with the tracking parameters, appending
    // to frameVotes, frameMeans and frameClusters.
    void estimate(float minForegroundProbability);

    // The same run on any cloud (CV_32FC3) with explicit settings and output containers
    // (appended to; the clustering reads every vote in `votes`).
    void estimateInto(const cv::Mat& pointCloud, const EstimatorSettings& settings, float minForegroundProbability,
                      std::vector<Vote>& votes, std::vector<HeadPose>& means, std::vector<VoteCluster>& clusters) const;

    const RegressionForest* forest() const { return forest_.get(); }
    const PackedForest* packedForest() const { return packed_.get(); }

private:
    std::unique_ptr<RegressionForest> forest_;
    std::unique_ptr<PackedForest> packed_;  // the loaded forest laid out for descent; null until a load succeeds
};

// Settings of the next run, taken from the tracking parameters.
EstimatorSettings settingsFromTrackerParams();

// The settings a run takes from any parameter record, with `threads` workers.
EstimatorSettings settingsFrom(const TrackerParams& params, int threads);

// Worker threads of the estimator inside the tracker; 0 = all cores.
extern int estimatorThreads;
