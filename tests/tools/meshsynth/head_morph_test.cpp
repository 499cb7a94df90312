#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "common/seeded_engine.h"
#include "meshsynth/head_morph.h"
#include "meshsynth/mesh_scene.h"

namespace {

const TriangleMesh sphere = ellipsoidMesh({100, 100, 100}, 24, Surface::skin);

TriangleMesh reversedWinding(TriangleMesh mesh) {
    for (cv::Vec3i& t : mesh.triangles) std::swap(t[1], t[2]);
    return mesh;
}

size_t nearestVertex(const TriangleMesh& mesh, const cv::Vec3d& p) {
    size_t best = 0;
    for (size_t i = 1; i < mesh.vertices.size(); ++i)
        if (cv::norm(mesh.vertices[i] - p) < cv::norm(mesh.vertices[best] - p)) best = i;
    return best;
}

// One bump on the sphere's right side, far from its mirror image on the left.
HeadMorph oneBump(double height) {
    HeadMorph m;
    m.bumps.push_back({{100, 0, 0}, 30, height});
    return m;
}

TEST(HeadMorph, BumpsAlongTheOutwardNormalWhateverTheWinding) {
    for (const TriangleMesh& mesh : {sphere, reversedWinding(sphere)}) {
        for (double height : {6.0, -6.0}) {
            const TriangleMesh out = morphHeadMesh(mesh, oneBump(height));
            const size_t top = nearestVertex(mesh, {100, 0, 0}), far = nearestVertex(mesh, {0, -100, 0});
            EXPECT_NEAR(cv::norm(out.vertices[top]) - cv::norm(mesh.vertices[top]), height, 0.5);
            EXPECT_NEAR(cv::norm(out.vertices[far] - mesh.vertices[far]), 0, 0.01);
            EXPECT_EQ(out.triangles, mesh.triangles);
        }
    }
}

TEST(HeadMorph, WithoutBumpsOnlyScales) {
    HeadMorph m;
    m.size = 0.9;
    m.proportions = {1.05, 1, 0.95};
    const TriangleMesh out = morphHeadMesh(sphere, m);
    for (size_t i = 0; i < sphere.vertices.size(); i += 37)
        EXPECT_LT(cv::norm(out.vertices[i] - sphere.vertices[i].mul(cv::Vec3d(0.945, 0.9, 0.855))), 1e-9);
}

// Drawn morphs of a mirror-symmetric head: within their ranges, mirror images of their own
// left and right (within a quarter millimetre: a grid cut into triangles along one diagonal
// has normals a little off its mirror image), and
// moving no point further than their bumps reach.
TEST(HeadMorph, DrawnMorphsStayInRangeSymmetricAndBounded) {
    for (uint64_t seed : {1, 2, 3, 4, 5}) {
        std::mt19937_64 engine = seededEngine(seed, 45, 0);
        const HeadMorph m = drawHeadMorph(sphere, 1, engine);
        ASSERT_EQ(m.bumps.size(), static_cast<size_t>(faceBumps + skullBumps));
        EXPECT_GE(m.proportions[0], 0.92);
        EXPECT_LE(m.proportions[0], 1.08);
        EXPECT_EQ(m.proportions[1], 1);
        double reach = 0;
        for (size_t i = 0; i < m.bumps.size(); ++i) {
            const HeadBump& b = m.bumps[i];
            const bool face = i < static_cast<size_t>(faceBumps);
            EXPECT_LE(std::abs(b.height), face ? maxFaceBump : maxSkullBump);
            if (face) {
                EXPECT_LT(b.centre[2], faceBumpDepth);
            }
            reach += 2 * std::abs(b.height);
        }
        HeadMorph bumpsOnly = m;
        bumpsOnly.proportions = {1, 1, 1};
        const TriangleMesh out = morphHeadMesh(sphere, bumpsOnly);
        double largest = 0;
        for (size_t i = 0; i < sphere.vertices.size(); ++i) {
            const cv::Vec3d& v = sphere.vertices[i];
            largest = std::max(largest, cv::norm(out.vertices[i] - v));
            const size_t j = nearestVertex(sphere, {-v[0], v[1], v[2]});
            if (cv::norm(sphere.vertices[j] - cv::Vec3d(-v[0], v[1], v[2])) > 1e-6) continue;
            const cv::Vec3d a = out.vertices[i], b = out.vertices[j];
            EXPECT_LT(cv::norm(a - cv::Vec3d(-b[0], b[1], b[2])), 0.25) << "seed " << seed << ", vertex " << i;
        }
        EXPECT_GT(largest, 0.5) << "seed " << seed;
        EXPECT_LE(largest, reach + 1e-9) << "seed " << seed;
    }
}

// Morphed heads come from a stream of their own: the same poses and the same people's bodies,
// other heads, a new one per person.
TEST(HeadMorph, ScenesKeepTheirPosesAndDrawANewHeadPerPerson) {
    MeshSceneOptions plain;
    plain.seed = 9;
    plain.clean = true;
    plain.headMeshes = {&sphere};
    MeshSceneOptions morphed = plain;
    morphed.headMorph = true;
    const DepthCamera camera = kinectDepthCamera();
    const MeshFrame a0 = renderMeshFrame(plain, camera, 0), b0 = renderMeshFrame(morphed, camera, 0),
                    b1 = renderMeshFrame(morphed, camera, 1), again = renderMeshFrame(morphed, camera, 0);
    EXPECT_EQ(a0.labels.heads[0].centre, b0.labels.heads[0].centre);
    EXPECT_EQ(a0.labels.heads[0].angles, b0.labels.heads[0].angles);
    EXPECT_GT(cv::countNonZero(a0.depth != b0.depth), 200);
    EXPECT_EQ(cv::countNonZero(b0.depth != again.depth), 0);
    std::mt19937_64 first = seededEngine(9, 45, 0), second = seededEngine(9, 45, 1);
    EXPECT_NE(drawHeadMorph(sphere, 1, first).bumps[0].centre, drawHeadMorph(sphere, 1, second).bumps[0].centre);
    EXPECT_NE(b0.labels.heads[0].centre, b1.labels.heads[0].centre);
}

// With several meshes each person takes one whole, from a stream of its own: every frame is the
// frame that mesh alone would give, and both meshes turn up.
TEST(HeadMorph, SeveralMeshesGiveEachPersonOneOfThem) {
    const TriangleMesh egg = ellipsoidMesh({80, 110, 95}, 24, Surface::skin);
    const DepthCamera camera = kinectDepthCamera();
    for (bool morph : {false, true}) {
        MeshSceneOptions both;
        both.seed = 11;
        both.clean = true;
        both.headMorph = morph;
        both.headMeshes = {&sphere, &egg};
        MeshSceneOptions onlySphere = both, onlyEgg = both;
        onlySphere.headMeshes = {&sphere};
        onlyEgg.headMeshes = {&egg};
        int sphereFrames = 0, eggFrames = 0;
        for (int index = 0; index < 12; ++index) {
            const MeshFrame mixed = renderMeshFrame(both, camera, index);
            const bool isSphere = cv::countNonZero(mixed.depth != renderMeshFrame(onlySphere, camera, index).depth) == 0;
            const bool isEgg = cv::countNonZero(mixed.depth != renderMeshFrame(onlyEgg, camera, index).depth) == 0;
            EXPECT_NE(isSphere, isEgg) << "frame " << index << (morph ? ", morphed" : "");
            sphereFrames += isSphere;
            eggFrames += isEgg;
        }
        EXPECT_GT(sphereFrames, 0);
        EXPECT_GT(eggFrames, 0);
    }
}

}  // namespace
