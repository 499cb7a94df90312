/*
 * Compares the pose estimator with a reference implementation and with itself under other thread
 * counts, workspaces and entry points. The fixture writes a random forest to disk, loads it back
 * and renders a shared set of scenes as point clouds. Each run collects votes, means and clusters
 * in a FrameResult, and expectIdentical demands equal bits, not close values. Runs that reuse a
 * workspace would show any state left over from an earlier frame. The fixture also saves the
 * module globals that estimate() works on.
 */
#include <cmath>
#include <cstring>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "acquisition/point_cloud.h"
#include "common/procedural_scene.h"
#include "common/random_forest.h"
#include "core/tracker_params.h"
#include "estimation/frame_results.h"
#include "estimation/pose_estimator.h"
#include "estimation/reference_estimator.h"
#include "forest/tree_files.h"
#include "support/saved_global.h"

namespace {

struct FrameResult {
    std::vector<Vote> votes;
    std::vector<HeadPose> means;
    std::vector<VoteCluster> clusters;
};

// Stricter than ==: it tells -0 from +0, and it accepts a NaN that has the same bits on both
// sides.
bool sameBits(const HeadPose& a, const HeadPose& b) { return std::memcmp(a.data(), b.data(), sizeof a) == 0; }

// The sizes are asserted first because the loops index b by the length of a. Leaf pointers are
// compared as addresses, so both results must come from the same loaded forest. A failed ASSERT
// leaves this helper but not the calling test.
void expectIdentical(const FrameResult& a, const FrameResult& b, const std::string& what) {
    ASSERT_EQ(a.votes.size(), b.votes.size()) << what;
    for (size_t i = 0; i < a.votes.size(); ++i) {
        ASSERT_TRUE(sameBits(a.votes[i].pose, b.votes[i].pose)) << what << " vote " << i;
        ASSERT_EQ(a.votes[i].leafVariance, b.votes[i].leafVariance) << what << " vote " << i;
        ASSERT_EQ(a.votes[i].leafProbability, b.votes[i].leafProbability) << what << " vote " << i;
    }
    ASSERT_EQ(a.means.size(), b.means.size()) << what;
    ASSERT_EQ(a.clusters.size(), b.clusters.size()) << what;
    for (size_t i = 0; i < a.means.size(); ++i) {
        EXPECT_TRUE(sameBits(a.means[i], b.means[i])) << what << " head " << i;
        ASSERT_EQ(a.clusters[i].size(), b.clusters[i].size()) << what << " head " << i;
        for (size_t j = 0; j < a.clusters[i].size(); ++j)
            ASSERT_TRUE(sameBits(a.clusters[i][j].pose, b.clusters[i][j].pose)) << what << " head " << i;
    }
}

cv::Mat cloudOf(const SceneSetup& scene, int maxDistance) {
    cv::Mat depth = renderDepthFrame(scene), cloud;
    shapePointCloud(cloud);
    // The depth goes in as a pointer to its first row and a column count, so the image must hold
    // 16-bit values. The cloud is shaped beforehand, as this call is handed it to fill.
    projectDepthMap(depth.ptr<uint16_t>(), depth.cols, focalLengthFrom(120, 0.1042 * 2.0), maxDistance, cloud);
    return cloud;
}

// A random forest of small trees in a temporary directory, loaded through loadForest.
class EstimatorOnScenes : public testing::Test {
protected:
    // The ASSERTs are fatal, so no test body runs against a forest that was not written or loaded.
    void SetUp() override {
        const RandomTreeShape shape = smallTreeShape(8, 40.0f);
        std::string error;
        ASSERT_TRUE(writeRandomForest(dir_.file("tree"), 4, 11, shape, error)) << error;
        std::ostringstream progress;
        ASSERT_TRUE(estimator_.loadForest(dir_.file("tree").c_str(), 4, progress));
    }
    // Rendered on first use and then shared by every test in the process, so callers must not
    // write to the pixels. A copied cv::Mat still refers to the same ones.
    static const std::vector<cv::Mat>& scenes() {
        static const std::vector<cv::Mat> clouds = renderScenes();
        return clouds;
    }

    static std::vector<cv::Mat> renderScenes() {
        std::vector<cv::Mat> clouds;
        for (int i = 0; i < 6; ++i) {
            SceneSetup scene;
            // From i = 0 to 5 the person moves from X = -150 to 150 and from depth 1200 to 1950;
            // odd frames add a second person.
            scene.people.push_back({-150.0f + 60.0f * i, -40.0f + 10.0f * i, 1200.0f + 150.0f * i});
            if (i % 2) scene.people.push_back({250.0f, 20.0f, 1900.0f});
            clouds.push_back(cloudOf(scene, i == 5 ? 4000 : 3000));  // the last with the wall in range
        }
        clouds.push_back(cloudOf(SceneSetup{}, 3000));  // empty room: nothing in range
        // Points that are not valid with negative and NaN depths, above and left of the people too.
        cv::Mat odd = clouds[1].clone();
        // The last point, k = 39, is at row 436 and column 588, still inside the frame.
        for (int k = 0; k < 40; ++k) {
            cv::Vec3f& p = odd.at<cv::Vec3f>(7 + 11 * k, 3 + 15 * k);
            // Only pixels without a depth are changed, so the people stay intact: k = 1 gives -1,
            // k = 3 gives NaN.
            if (p[2] == 0.0f) p[2] = k % 3 ? -float(k) : std::nanf("");
        }
        clouds.push_back(odd);
        return clouds;
    }

    // With a workspace of its own for the frame.
    FrameResult estimate(const cv::Mat& cloud, const EstimatorSettings& s) const {
        FrameResult r;
        estimator_.estimateInto(cloud, s, 1.0f, r.votes, r.means, r.clusters);
        return r;
    }

    // With a workspace that runs before have used.
    FrameResult estimate(const cv::Mat& cloud, const EstimatorSettings& s, EstimatorWorkspace& workspace) const {
        FrameResult r;
        estimator_.estimateInto(cloud, s, 1.0f, workspace, r.votes, r.means, r.clusters);
        return r;
    }

    TempDir dir_;
    // estimate() reads and fills the module-level state.
    SavedGlobal<TrackerParams> savedParams_{trackerParams};
    SavedGlobal<cv::Mat> savedCloud_{pointCloud};
    SavedGlobal<std::vector<Vote>> savedVotes_{frameVotes};
    SavedGlobal<std::vector<HeadPose>> savedMeans_{frameMeans};
    SavedGlobal<std::vector<VoteCluster>> savedClusters_{frameClusters};
    // Declared last and so destroyed first, before the saved globals and the directory.
    PoseEstimator estimator_;
};

TEST_F(EstimatorOnScenes, MatchesTheLiteralAlgorithm) {
    size_t heads = 0, votes = 0;
    EstimatorWorkspace workspace;  // every stride and frame after the other
    for (int stride : {3, 5, 10}) {
        EstimatorSettings s;
        s.stride = stride;
        s.headThreshold = 30;
        s.threads = 1;
        int frame = 0;
        for (const cv::Mat& cloud : scenes()) {
            FrameResult expected;
            // The reference gets the estimator's own forest, which is what makes the leaf
            // addresses comparable.
            reference::estimate(*estimator_.forest(), cloud, s, 1.0f, expected.votes, expected.means, expected.clusters);
            const FrameResult actual = estimate(cloud, s, workspace);
            expectIdentical(actual, expected, "stride " + std::to_string(stride) + " frame " + std::to_string(frame++));
            heads += actual.means.size();
            votes += actual.votes.size();
        }
    }
    // Two empty results would also compare as identical, so these totals prove that there was
    // something to compare.
    EXPECT_GT(votes, 1000u);  // the scenes exercise voting and clustering
    EXPECT_GT(heads, 0u);
}

TEST_F(EstimatorOnScenes, ParallelEqualsSerial) {
    EstimatorWorkspace workspace;  // resized from one thread count to the next
    for (int stride : {2, 7}) {
        EstimatorSettings serial;
        serial.stride = stride;
        serial.headThreshold = 30;
        serial.threads = 1;
        for (const cv::Mat& cloud : scenes()) {
            // The serial result uses a fresh workspace and the parallel ones a shared workspace,
            // so leftovers from another frame or thread count would show up as a difference.
            const FrameResult expected = estimate(cloud, serial);
            for (int threads : {0, 3}) {
                EstimatorSettings parallel = serial;
                parallel.threads = threads;
                expectIdentical(estimate(cloud, parallel, workspace), expected, "threads " + std::to_string(threads));
            }
        }
    }
}

// Runs on several threads at once share the estimator, each with its own workspace.
TEST_F(EstimatorOnScenes, ConcurrentRunsWithTheirOwnWorkspacesMatchOneAlone) {
    EstimatorSettings s;
    s.stride = 3;
    s.headThreshold = 30;
    std::vector<FrameResult> expected;
    for (const cv::Mat& cloud : scenes()) expected.push_back(estimate(cloud, s));
    // The outer vector has its full size before the threads start, and each thread appends to its
    // own element, so no lock is needed.
    std::vector<std::vector<FrameResult>> results(3);
    std::vector<std::thread> runs;
    for (size_t k = 0; k < results.size(); ++k)
        runs.emplace_back([&, k] {
            EstimatorWorkspace workspace;
            EstimatorSettings mine = s;
            mine.threads = int(k);  // all cores, serial, two threads
            for (int round = 0; round < 2; ++round)
                for (const cv::Mat& cloud : scenes()) results[k].push_back(estimate(cloud, mine, workspace));
        });
    // All threads must have finished before their results are read.
    for (std::thread& t : runs) t.join();
    // Each run holds two rounds over the 8 scenes, so entry 11 is compared with expected frame 11
    // % 8 = 3.
    for (size_t k = 0; k < results.size(); ++k)
        for (size_t i = 0; i < results[k].size(); ++i)
            expectIdentical(results[k][i], expected[i % expected.size()],
                            "run " + std::to_string(k) + " frame " + std::to_string(i));
}

TEST_F(EstimatorOnScenes, EstimateUsesTheModuleCloudAndTrackingParameters) {
    const cv::Mat cloud = scenes()[1];
    // copyTo copies the pixels, so the module cloud does not share memory with the cached scene.
    cloud.copyTo(pointCloud);
    trackerParams.stride = 4;
    trackerParams.headThreshold = 30;
    // Emptied so that what is compared below comes from this call and not from an earlier one.
    frameVotes.clear(), frameMeans.clear(), frameClusters.clear();
    EstimatorWorkspace workspace;
    estimator_.estimate(1.0f, workspace);
    EstimatorSettings s = settingsFromTrackerParams();
    EXPECT_EQ(s.stride, 4);
    // One thread is enough for the comparison, since ParallelEqualsSerial holds the thread counts
    // to the same result.
    s.threads = 1;
    FrameResult mine{frameVotes, frameMeans, frameClusters};
    expectIdentical(mine, estimate(cloud, s), "estimate");
    EXPECT_FALSE(frameVotes.empty());
}

TEST_F(EstimatorOnScenes, StrideBelowOneActsAsOne) {
    trackerParams.stride = 0;
    EXPECT_EQ(settingsFromTrackerParams().stride, 1);
    trackerParams.stride = -3;
    EXPECT_EQ(settingsFromTrackerParams().stride, 1);
    EstimatorSettings zero, one;
    zero.stride = 0;
    one.stride = 1;
    zero.threads = one.threads = 1;
    // A stride of 1 tries every patch position, so the crop to 200x200 keeps the work small. The
    // clone gives it pixels of its own instead of a view into the shared scene.
    const cv::Mat cloud = scenes()[0](cv::Rect(220, 100, 200, 200)).clone();
    const FrameResult expected = estimate(cloud, one);
    EXPECT_FALSE(expected.votes.empty());
    expectIdentical(estimate(cloud, zero), expected, "stride 0");
}

TEST(PoseEstimator, WithoutAForestEstimatesNothing) {
    PoseEstimator estimator;
    FrameResult r;
    // Every point lies at depth 1000, well inside the foreground, so the empty result is due to
    // the forest that was not loaded.
    cv::Mat cloud(480, 640, CV_32FC3, cv::Scalar(1, 1, 1000));
    estimator.estimateInto(cloud, EstimatorSettings{}, 1.0f, r.votes, r.means, r.clusters);
    EXPECT_TRUE(r.votes.empty());
    EXPECT_TRUE(r.means.empty());
}

}  // namespace
