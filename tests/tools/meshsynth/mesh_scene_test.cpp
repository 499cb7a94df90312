#include <algorithm>
#include <cmath>
#include <ostream>

#include <gtest/gtest.h>

#include "meshsynth/head_shape.h"
#include "meshsynth/mesh_scene.h"

namespace {

const DepthCamera camera = kinectDepthCamera();

MeshSceneOptions cleanPose(double x, double y, double z, double pitch, double yaw, double roll) {
    MeshSceneOptions o;
    o.seed = 4;
    o.pose = std::array<double, 6>{x, y, z, pitch, yaw, roll};
    o.clean = true;
    o.wallRate = 0;
    return o;
}

cv::Point2d project(const std::array<float, 3>& p) {
    return {camera.centreX + camera.focal * p[0] / p[2], camera.centreY + camera.focal * p[1] / p[2]};
}

TEST(MeshScene, LabelsTheFixedPoseAndRepeatsForTheSameOptions) {
    const MeshSceneOptions o = cleanPose(50, -20, 1100, 10, -20, 5);
    const MeshFrame a = renderMeshFrame(o, camera, 3), b = renderMeshFrame(o, camera, 3);
    ASSERT_EQ(a.labels.heads.size(), 1u);
    EXPECT_EQ(a.labels.frame, 3);
    const LabelledHead& h = a.labels.heads[0];
    EXPECT_EQ(h.centre, (std::array<float, 3>{50, -20, 1100}));
    EXPECT_EQ(h.angles, (std::array<float, 3>{10, -20, 5}));
    EXPECT_EQ(cv::countNonZero(a.depth != b.depth), 0);
    // The centre's pixel lies on the head, a head's half-depth behind its surface.
    const cv::Point2d c = project(h.centre);
    const uint16_t surface = a.depth.at<uint16_t>(static_cast<int>(std::lround(c.y)), static_cast<int>(std::lround(c.x)));
    EXPECT_GT(surface, 1100 - 130);
    EXPECT_LT(surface, 1100 - 60);
}

struct FacingCase {
    double pitch, yaw, roll;
};

std::ostream& operator<<(std::ostream& out, const FacingCase& f) {
    return out << "pitch " << f.pitch << ", yaw " << f.yaw << ", roll " << f.roll;
}

class MeshSceneFacing : public testing::TestWithParam<FacingCase> {};

// The rendered head is the model turned by the labelled angles about the labelled centre:
// its nose tip shows where the label puts it, as the nearest point around it.
TEST_P(MeshSceneFacing, ShowsTheNoseTipWhereTheLabelPutsIt) {
    const FacingCase& f = GetParam();
    const HeadModel head = buildHeadModel(HeadShape{});
    const cv::Vec3d tip = *std::min_element(head.mesh.vertices.begin(), head.mesh.vertices.end(),
                                            [](const cv::Vec3d& a, const cv::Vec3d& b) { return a[2] < b[2]; });
    MeshSceneOptions o = cleanPose(30, -40, 1000, f.pitch, f.yaw, f.roll);
    o.headMeshes = {&head.mesh};
    const MeshFrame frame = renderMeshFrame(o, camera, 0);
    const cv::Vec3d at = cv::Vec3d(30, -40, 1000) + rotationFromAngles(f.pitch, f.yaw, f.roll) * tip;
    const int x = static_cast<int>(std::lround(camera.centreX + camera.focal * at[0] / at[2]));
    const int y = static_cast<int>(std::lround(camera.centreY + camera.focal * at[1] / at[2]));
    // The tip may sit on the nose's outline: the nearest reading within two pixels is its depth,
    // and nothing within six pixels is nearer.
    uint16_t nearby = 65535, around = 65535;
    for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -6; dx <= 6; ++dx) {
            const uint16_t v = frame.depth.at<uint16_t>(y + dy, x + dx);
            if (v == 0) continue;
            around = std::min(around, v);
            if (std::abs(dx) <= 2 && std::abs(dy) <= 2) nearby = std::min(nearby, v);
        }
    EXPECT_NEAR(nearby, at[2], 3.0);
    EXPECT_GE(around, at[2] - 2.0);
}

INSTANTIATE_TEST_SUITE_P(Poses, MeshSceneFacing,
                         testing::Values(FacingCase{0, 0, 0}, FacingCase{0, 40, 0}, FacingCase{0, -40, 0},
                                         FacingCase{35, 0, 0}, FacingCase{-20, 0, 0}, FacingCase{0, 0, 30},
                                         FacingCase{15, -25, 20}));

// The neck stays upright: the body hangs from the head's pivot, and neither pitch nor roll
// of the head turns it; a quarter of the yaw does.
TEST(MeshScene, HangsAnUprightBodyFromTheHeadsPivot) {
    const cv::Vec3d pivot(0, 48, 14);
    const FacingCase poses[] = {{0, 0, 0}, {40, 0, 0}, {0, 0, 30}, {-30, 0, -25}, {0, 40, 0}};
    std::mt19937_64 first(9);
    const PersonPlacement frontal = placePerson({0, 0, 1000}, {0, 0, 0}, pivot, first);
    for (const FacingCase& f : poses) {
        std::mt19937_64 engine(9);
        const PersonPlacement p = placePerson({0, 0, 1000}, {f.pitch, f.yaw, f.roll}, pivot, engine);
        EXPECT_LT(cv::norm(p.neckTop - (cv::Vec3d(0, 0, 1000) + rotationFromAngles(f.pitch, f.yaw, f.roll) * pivot)), 1e-9);
        const cv::Matx33d turn = p.bodyRotation * frontal.bodyRotation.t();
        // The body's up and forward axes stay put unless the head yaws.
        for (const cv::Vec3d& axis : {cv::Vec3d(0, -1, 0), cv::Vec3d(0, 0, -1)}) {
            const cv::Vec3d a = p.bodyRotation * axis, b = frontal.bodyRotation * axis;
            if (f.yaw == 0) {
                EXPECT_LT(cv::norm(a - b), 1e-9) << f.pitch << " " << f.roll;
            }
        }
        if (f.yaw != 0) {
            EXPECT_NEAR(std::acos(std::clamp((cv::trace(turn) - 1) / 2, -1.0, 1.0)) * 180 / CV_PI, 10.0, 2.5);
        }
    }
}

TEST(MeshScene, SweepsOneAngleLinearlyOverTheFrames) {
    MeshSceneOptions o;
    o.frames = 5;
    o.sweep = SweepAxis::yaw;
    o.sweepFrom = -40;
    o.sweepTo = 40;
    for (int i = 0; i < o.frames; ++i) {
        const MeshFrame f = renderMeshFrame(o, camera, i);
        ASSERT_EQ(f.labels.heads.size(), 1u);
        EXPECT_EQ(f.labels.heads[0].angles, (std::array<float, 3>{0, -40.0f + 20.0f * i, 0}));
        EXPECT_EQ(f.labels.heads[0].centre, (std::array<float, 3>{0, 0, 1000}));
    }
}

// Fixed poses keep their person unless asked for new people.
TEST(MeshScene, KeepsOrChangesThePersonOfAFixedPose) {
    MeshSceneOptions o = cleanPose(0, 0, 1000, 0, 0, 0);
    const cv::Mat first = renderMeshFrame(o, camera, 0).depth, second = renderMeshFrame(o, camera, 1).depth;
    EXPECT_EQ(cv::countNonZero(first != second), 0);
    o.newPeople = true;
    EXPECT_GT(cv::countNonZero(renderMeshFrame(o, camera, 0).depth != renderMeshFrame(o, camera, 1).depth), 1000);
}

// Random frames keep the heads in the drawn ranges, inside the image and apart.
TEST(MeshScene, DrawsRandomPeopleWithinTheRanges) {
    MeshSceneOptions o;
    o.seed = 21;
    o.people = 2;
    o.maxPitch = 30, o.maxYaw = 50, o.maxRoll = 20;
    o.minDistance = 900, o.maxDistance = 1800;
    int differing = 0;
    cv::Mat previous;
    for (int i = 0; i < 12; ++i) {
        const MeshFrame f = renderMeshFrame(o, camera, i);
        ASSERT_EQ(f.labels.heads.size(), 2u);
        for (const LabelledHead& h : f.labels.heads) {
            EXPECT_LE(std::abs(h.angles[0]), 30);
            EXPECT_LE(std::abs(h.angles[1]), 50);
            EXPECT_LE(std::abs(h.angles[2]), 20);
            EXPECT_GE(h.centre[2], 900);
            EXPECT_LE(h.centre[2], 1800);
            const cv::Point2d p = project(h.centre);
            EXPECT_GT(p.x, 0);
            EXPECT_LT(p.x, 640);
            EXPECT_GT(p.y, 0);
            EXPECT_LT(p.y, 480);
        }
        EXPECT_LT(f.labels.heads[0].centre[0], f.labels.heads[1].centre[0]);
        if (!previous.empty() && cv::countNonZero(previous != f.depth) > 0) ++differing;
        previous = f.depth;
    }
    EXPECT_EQ(differing, 11);
}

}  // namespace
