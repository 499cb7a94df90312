// Angles survive the whole road: rendered pose -> training patches -> tree file -> the
// library's estimator reads the same pitch, yaw and roll back, each in its own element.

#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "acquisition/point_cloud.h"
#include "common/tree_writer.h"
#include "estimation/pose_estimator.h"
#include "support/temp_dir.h"
#include "synth/synth_frame.h"
#include "train/patch_sampling.h"
#include "train/tree_trainer.h"

namespace {

// Sizes both the patch set and the feature channels, which must agree because the training patches
// are cut from those channels.
constexpr int patchSize = 60;
const std::array<double, 3> poses[] = {{0, 40, 0}, {0, -40, 0}, {30, 0, 0}, {-30, 0, 0}, {0, 0, 30}};

// Training and estimation both convert depth here, so the tree is queried on clouds with the
// geometry it learned from. The map is read through a raw pointer to 16-bit values, so it must
// hold that type.
cv::Mat cloudOf(const cv::Mat& depth) {
    cv::Mat cloud;
    shapePointCloud(cloud);
    projectDepthMap(depth.ptr<uint16_t>(), depth.cols, focalLengthFrom(120, 0.2084), 3000, cloud);
    return cloud;
}

// Seed and pose are fixed, so for one set of angles only the frame number passed to renderFrame
// changes the image, through its noise.
SynthOptions poseOptions(const std::array<double, 3>& angles) {
    SynthOptions o;
    o.seed = 12;
    o.pose = std::array<double, 6>{0, 0, 1000, angles[0], angles[1], angles[2]};
    return o;
}

class AngleRoundTrip : public testing::Test {
protected:
    // Trains one tree for the whole suite: every pose's frames add patches to the same set, and
    // training starts only once all 30 frames are in.
    static void SetUpTestSuite() {
        const PinholeCamera cam = kinectCamera();
        PatchSet set;
        set.patchWidth = set.patchHeight = patchSize;
        SamplingSettings sampling;
        sampling.headPatches = 40;
        sampling.backgroundPatches = 40;
        for (size_t p = 0; p < std::size(poses); ++p)
            for (int frame = 0; frame < 6; ++frame) {
                const SynthFrame f = renderFrame(poseOptions(poses[p]), cam, ArtifactSettings{}, false, frame, true);
                FeatureChannels ch;
                buildFeatureChannels(cloudOf(f.depth), patchSize, patchSize, ch);
                // With fewer than 100 frames per pose no two seeds coincide: pose 0 uses 0 to 5,
                // pose 1 uses 100 to 105.
                std::mt19937_64 engine(static_cast<uint64_t>(100 * p + frame));
                samplePatches(ch, f.labels, static_cast<float>(cam.focal), sampling, engine, set);
            }
        TreeSettings settings;
        settings.maxDepth = 10;
        settings.minPatches = 6;
        settings.rectanglePairs = 300;
        const RegressionTree tree = trainTree(set, settings, 5);
        dir_ = std::make_unique<TempDir>(testing::UnitTest::GetInstance()->current_test_suite()->name());
        prefix_ = dir_->file("tree");
        std::string error;
        // The loader is given only the prefix and a count of 1, so this suffix has to match the
        // name it forms for the first tree.
        ASSERT_TRUE(writeTreeFile(prefix_ + "000.data", tree, error)) << error;
        std::ostringstream progress;
        ASSERT_TRUE(estimator_.loadForest(prefix_.c_str(), 1, progress));
    }
    static void TearDownTestSuite() { dir_.reset(); }

    // Static because the suite's set-up runs before any fixture object exists.
    static std::unique_ptr<TempDir> dir_;
    static std::string prefix_;
    static PoseEstimator estimator_;
};

std::unique_ptr<TempDir> AngleRoundTrip::dir_;
std::string AngleRoundTrip::prefix_;
PoseEstimator AngleRoundTrip::estimator_;

TEST_F(AngleRoundTrip, HeldOutFramesReadBackTheirAngles) {
    const PinholeCamera cam = kinectCamera();
    EstimatorSettings settings;
    settings.stride = 4;
    settings.headThreshold = 20;
    settings.maxVariance = 1e6f;
    for (const auto& angles : poses) {
        // A frame never trained on: same scene, new noise.
        const SynthFrame f = renderFrame(poseOptions(angles), cam, ArtifactSettings{}, false, 50, true);
        std::vector<Vote> votes;
        std::vector<HeadPose> means;
        std::vector<VoteCluster> clusters;
        estimator_.estimateInto(cloudOf(f.depth), settings, 1.0f, votes, means, clusters);
        // Stops the test when no head is found, since front() on an empty vector is undefined.
        ASSERT_FALSE(means.empty()) << angles[0] << " " << angles[1] << " " << angles[2];
        const HeadPose& m = means.front();
        // Element 2 is the depth of the head, rendered at 1000, so 960 to 1040 passes; the angles
        // follow from element 3.
        EXPECT_NEAR(m[2], 1000.0f, 40.0f);
        // Votes of a small tree pull towards the other poses a little; a swapped element or a
        // flipped sign would miss by 30 degrees or more.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(m[3 + k], angles[k], 15.0) << "angle " << k << " of pose " << angles[0] << " " << angles[1] << " "
                                                  << angles[2];
    }
}

}  // namespace
