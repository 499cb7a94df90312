// The bundled forest on held-out heads: each person's head a morph of MNE's MRI-derived average
// head (kestrune-meshsynth --head-mesh --head-morph; scripts/mne-head.sh writes the mesh) on
// an upright neck, a family the forest never trains on. A frontal head must read as frontal, and
// a sweep of one angle must be followed with a gain near 1 and little leak into the other two.

#include <cmath>
#include <iomanip>
#include <iostream>
#include <sstream>

#include <gtest/gtest.h>

#include "acquisition/point_cloud.h"
#include "core/tracker_params.h"
#include "estimate/estimate_options.h"
#include "estimation/pose_estimator.h"
#include "eval/angle_slopes.h"
#include "eval/head_matching.h"
#include "meshsynth/mesh_file.h"
#include "meshsynth/mesh_scene.h"

namespace {

constexpr const char* forestConfig = "models/forest.cfg";
constexpr const char* headMeshFile = "data/generated/mne_head.obj";
constexpr double frontalTolerance = 10.0;          // degrees between estimated and frontal face direction
constexpr double minGain = 0.8, maxGain = 1.2;     // slope of the swept angle
constexpr double maxLeak = 0.25;                   // |slope| of each other angle against the swept one
constexpr double minFoundShare = 0.8;              // of the sweep's heads

class HeldOutAccuracy : public testing::Test {
protected:
    static void SetUpTestSuite() {
        EstimateOptions options;
        options.config = forestConfig;
        std::ostringstream summary;
        std::string error;
        params_ = TrackerParams{};
        loaded_ = resolveTrackerParams(options, summary, params_, error);
        if (loaded_) {
            estimator_ = new PoseEstimator;
            loaded_ = loadForestQuietly(*estimator_, params_);
        }
        meshRead_ = readObjMesh(headMeshFile, headMesh_, meshError_);
    }
    static void TearDownTestSuite() {
        delete estimator_;
        estimator_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(loaded_) << "cannot load the forest of " << forestConfig;
        ASSERT_TRUE(meshRead_) << meshError_ << " (scripts/mne-head.sh writes it)";
    }

    // One held-out person with a fixed pose: a head of the mesh's family, frontal at `distance` mm.
    static MeshSceneOptions heldOutPerson(uint64_t seed, double distance) {
        MeshSceneOptions o;
        o.seed = seed;
        o.pose = std::array<double, 6>{0, -50, distance, 0, 0, 0};
        o.headMeshes = {&headMesh_};
        o.headMorph = true;
        return o;
    }

    // The estimates for one rendered frame.
    static std::vector<HeadPose> estimate(const MeshFrame& frame) {
        cv::Mat cloud;
        shapePointCloud(cloud);
        projectDepthMap(frame.depth.ptr<uint16_t>(), frame.depth.cols, focalLengthOf(CameraInfo{}), params_.maxDistance, cloud);
        std::vector<Vote> votes;
        std::vector<HeadPose> means;
        std::vector<VoteCluster> clusters;
        estimator_->estimateInto(cloud, settingsFrom(params_, 0), 1.0f, votes, means, clusters);
        return means;
    }

    // The estimate matched to the frame's first head, if any.
    static bool matchFirstHead(const MeshFrame& frame, HeadPose& found) {
        const std::vector<HeadPose> means = estimate(frame);
        for (const HeadMatch& m : matchHeads(means, frame.labels.heads, matchRadius))
            if (m.head == 0) {
                found = means[static_cast<size_t>(m.estimate)];
                return true;
            }
        return false;
    }

    static TrackerParams params_;
    static PoseEstimator* estimator_;
    static bool loaded_;
    static TriangleMesh headMesh_;
    static bool meshRead_;
    static std::string meshError_;
};

TrackerParams HeldOutAccuracy::params_;
PoseEstimator* HeldOutAccuracy::estimator_ = nullptr;
bool HeldOutAccuracy::loaded_ = false;
TriangleMesh HeldOutAccuracy::headMesh_;
bool HeldOutAccuracy::meshRead_ = false;
std::string HeldOutAccuracy::meshError_;

const DepthCamera camera = kinectDepthCamera();

// Four people, each at two distances: every head found and read within 10 degrees of frontal.
TEST_F(HeldOutAccuracy, FrontalHeadsReadAsFrontal) {
    const HeadPose frontal{0, 0, 0, 0, 0, 0};
    for (uint64_t seed : {7001, 7002, 7003, 7004})
        for (double distance : {900.0, 1300.0}) {
            const MeshFrame frame = renderMeshFrame(heldOutPerson(seed, distance), camera, 0);
            HeadPose found;
            if (!matchFirstHead(frame, found)) {
                ADD_FAILURE() << "person " << seed << " at " << distance << " mm: frontal head not found";
                continue;
            }
            const double error = directionAngle(found, frontal);
            std::cout << "frontal person " << seed << " at " << distance << " mm reads as (" << found[3] << ", "
                      << found[4] << ", " << found[5] << "), " << error << " deg off\n";
            EXPECT_LE(error, frontalTolerance) << "person " << seed << " at " << distance << " mm reads as pitch "
                                               << found[3] << ", yaw " << found[4] << ", roll " << found[5];
        }
}

struct Sweep {
    const char* name;
    SweepAxis axis;
    double from, to;
};

std::ostream& operator<<(std::ostream& out, const Sweep& s) { return out << s.name; }

class HeldOutSweep : public HeldOutAccuracy, public testing::WithParamInterface<Sweep> {};

// Three people, nine frames each, one angle swept with the others at 0.
TEST_P(HeldOutSweep, FollowsTheSweptAngleAlone) {
    const Sweep& sweep = GetParam();
    const size_t axis = static_cast<size_t>(sweep.axis);
    AngleSlopes slopes;
    int heads = 0, found = 0;
    std::ostringstream table;
    table << std::fixed << std::setprecision(1);
    for (uint64_t seed : {7101, 7102, 7103}) {
        MeshSceneOptions o = heldOutPerson(seed, 1100);
        o.frames = 9;
        o.sweep = sweep.axis;
        o.sweepFrom = sweep.from;
        o.sweepTo = sweep.to;
        for (int i = 0; i < o.frames; ++i) {
            const MeshFrame frame = renderMeshFrame(o, camera, i);
            ++heads;
            HeadPose pose;
            const LabelledHead& truth = frame.labels.heads[0];
            table << "  person " << seed << " true " << truth.angles[axis];
            if (!matchFirstHead(frame, pose)) {
                table << ": not found\n";
                continue;
            }
            ++found;
            table << ": (" << pose[3] << ", " << pose[4] << ", " << pose[5] << ")\n";
            slopes.addFrame({pose}, frame.labels.heads);
        }
    }
    const auto s = slopes.slopes()[axis];
    std::cout << sweep.name << " sweep: found " << found << " / " << heads << ", slopes of pitch, yaw, roll: " << s[0]
              << ", " << s[1] << ", " << s[2] << "\n"
              << table.str();
    EXPECT_GE(found, minFoundShare * heads) << sweep.name << ": too few heads found";
    ASSERT_GE(found, 2) << "no slope from fewer than two heads";
    EXPECT_GE(s[axis], minGain) << sweep.name << " gain";
    EXPECT_LE(s[axis], maxGain) << sweep.name << " gain";
    for (size_t other = 0; other < 3; ++other)
        if (other != axis) {
            EXPECT_LE(std::abs(s[other]), maxLeak) << sweep.name << " leak into angle " << other;
        }
}

INSTANTIATE_TEST_SUITE_P(Angles, HeldOutSweep,
                         testing::Values(Sweep{"pitch", SweepAxis::pitch, -40, 40}, Sweep{"yaw", SweepAxis::yaw, -60, 60},
                                         Sweep{"roll", SweepAxis::roll, -30, 30}),
                         [](const testing::TestParamInfo<Sweep>& info) { return std::string(info.param.name); });

}  // namespace
