/*
 * Implements the public Estimator: it checks a depth frame and its settings, projects the frame
 * into a point cloud, runs the pose estimator and converts the resulting means and clusters into
 * heads. A forest must be loaded first. The buffers live in State and are reused by each estimate
 * call, so one Estimator must not run two estimates at once.
 */
#include "kestrune/estimator.h"

#include <exception>
#include <new>
#include <utility>
#include <vector>

#include "acquisition/point_cloud.h"
#include "api/input_checks.h"
#include "core/estimation_defaults.h"
#include "estimation/pose_estimator.h"
#include "service/publication_math.h"

namespace kestrune {

struct Estimator::State {
    PoseEstimator estimator;
    EstimatorWorkspace workspace;  // kept from frame to frame
    int treeCount = 0;
    cv::Mat cloud;
    std::vector<Vote> votes;
    std::vector<HeadPose> means;
    std::vector<VoteCluster> clusters;
};

namespace {

EstimatorSettings estimatorSettings(const Settings& s) {
    EstimatorSettings run;
    run.maxVariance = s.maxVariance;
    run.clusterRadiusRatio = s.clusterRadiusRatio;
    run.refineRadiusRatio = s.refineRadiusRatio;
    run.stride = s.stride;
    run.headThreshold = s.headThreshold;
    run.threads = s.threads;
    return run;
}

// The mean holds the head centre in elements 0 to 2 and the angles in 3 to 5; the head's vote
// count is the size of its cluster.
Head headOf(const HeadPose& mean, const VoteCluster& cluster) {
    Head head;
    head.centre = {mean[0], mean[1], mean[2]};
    head.angles = {mean[3], mean[4], mean[5]};
    head.hasDirection = unitDirection(head.centre, directionPoint(mean), head.direction);
    head.votes = cluster.size();
    return head;
}

}  // namespace

// The camera's pixel size is doubled here because focalLengthFrom takes the doubled value.
float focalLengthFromCamera(uint64_t zpd, double zpps) { return focalLengthFrom(zpd, zpps * 2.0); }

Estimator::Estimator() : state_(std::make_unique<State>()) {}
// Defaulted here rather than in the header because destroying the unique_ptr needs the complete
// State. A moved-from Estimator holds a null state_, which hasForest, treeCount and loadForest
// allow for.
Estimator::~Estimator() = default;
Estimator::Estimator(Estimator&&) noexcept = default;
Estimator& Estimator::operator=(Estimator&&) noexcept = default;

bool Estimator::loadForest(const std::string& treePathPrefix, int treeCount, std::string& error) {
    if (treeCount < minTreeCount || treeCount > maxTreeCount) {
        error = "tree count " + std::to_string(treeCount) + " is outside " + std::to_string(minTreeCount) + ".." +
                std::to_string(maxTreeCount);
        return false;
    }
    try {
        // Read into a separate object, so when a tree fails to load, the forest in use and its
        // count stay as they were.
        auto forest = std::make_unique<RegressionForest>(treeCount);
        if (!forest->readTrees(treePathPrefix.c_str(), error)) return false;
        if (!state_) state_ = std::make_unique<State>();
        state_->estimator.useForest(std::move(forest));
        state_->treeCount = treeCount;
        return true;
    } catch (const std::bad_alloc&) {
        error = "out of memory loading the forest " + treePathPrefix;
        return false;
    }
}

bool Estimator::hasForest() const { return state_ && state_->treeCount > 0; }

int Estimator::treeCount() const { return state_ ? state_->treeCount : 0; }

bool Estimator::estimate(const DepthFrame& frame, const Settings& settings, FrameEstimate& result,
                         std::string& error) {
    // Also catches a moved-from Estimator, which makes the dereference of state_ below valid.
    if (!hasForest()) {
        error = "no forest is loaded";
        return false;
    }
    if (!checkFrame(frame, error) || !checkSettings(settings, error)) return false;
    State& s = *state_;
    try {
        shapePointCloud(s.cloud);
        projectDepthMap(frame.depth, frame.width, frame.focalLength, settings.maxDistance, s.cloud);
        // The estimator gets empty lists, while the vectors keep their capacity from the previous
        // frame.
        s.votes.clear(), s.means.clear(), s.clusters.clear();
        s.estimator.estimateInto(s.cloud, estimatorSettings(settings), minForegroundProbability, s.workspace, s.votes,
                                 s.means, s.clusters);
        // Reached only after the estimator has returned, so a refused input or an exception thrown
        // there leaves the caller's previous result in place.
        result.heads.clear();
        // Means and clusters run in parallel: index k must describe the same head in both. No
        // means gives an empty list and still returns true.
        for (size_t k = 0; k < s.means.size(); ++k) result.heads.push_back(headOf(s.means[k], s.clusters[k]));
        result.votes = s.votes.size();
        return true;
    } catch (const std::exception& e) {
        error = std::string("estimation failed: ") + e.what();
        return false;
    }
}

}  // namespace kestrune
