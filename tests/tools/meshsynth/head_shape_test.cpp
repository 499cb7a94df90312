#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "common/seeded_engine.h"
#include "meshsynth/head_shape.h"
#include "meshsynth/triangle_mesh.h"
#include "service/publication_math.h"

namespace {

HeadShape bareHead(uint64_t seed) {
    std::mt19937_64 engine = seededEngine(seed, 1, 0);
    HeadShape shape = drawHeadShape(engine);
    shape.hair = HairStyle::bald;
    shape.hairThickness = 0;
    shape.beard = 0;
    shape.cap = false;
    return shape;
}

struct Extent {
    cv::Vec3d lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
};

Extent extentOf(const TriangleMesh& mesh) {
    Extent e;
    for (const cv::Vec3d& v : mesh.vertices)
        for (int i = 0; i < 3; ++i) e.lo[i] = std::min(e.lo[i], v[i]), e.hi[i] = std::max(e.hi[i], v[i]);
    return e;
}

class HeadCentre : public testing::TestWithParam<uint64_t> {};

// The labelled centre is the origin of the head frame: midpoint of the ear canals in x, of
// top and chin in y, of glabella and back of the skull in z; the landmarks are the extremes.
TEST_P(HeadCentre, IsTheMidpointOfItsLandmarks) {
    const HeadShape shape = bareHead(GetParam());
    const HeadModel head = buildHeadModel(shape);
    EXPECT_NEAR(head.earCanals[0][0] + head.earCanals[1][0], 0.0, 1e-9);
    EXPECT_GT(head.earCanals[1][0], 50.0);
    EXPECT_NEAR(head.top[1] + head.chin[1], 0.0, 1e-9);
    EXPECT_NEAR(head.chin[1] - head.top[1], shape.height, 1e-9);
    EXPECT_NEAR(head.glabella[2] + head.back[2], 0.0, 1e-9);
    EXPECT_NEAR(head.back[2] - head.glabella[2], shape.length, 0.08 * shape.length);

    const Extent e = extentOf(head.mesh);
    EXPECT_NEAR(e.lo[1], head.top[1], 1e-9);  // nothing above the top of a bald skull
    EXPECT_NEAR(e.hi[2], head.back[2], 1e-9);
    EXPECT_LE(e.hi[1], head.chin[1] + 1e-9);
    // The face points along -z: the nose tip is the frontmost point, on the midline, ahead of
    // the glabella, between the eyes and the chin.
    const auto tip = std::min_element(head.mesh.vertices.begin(), head.mesh.vertices.end(),
                                      [](const cv::Vec3d& a, const cv::Vec3d& b) { return a[2] < b[2]; });
    EXPECT_NEAR((*tip)[0], 0.0, 2.0);
    EXPECT_LT((*tip)[2], head.glabella[2] - 8.0);
    EXPECT_GT((*tip)[1], head.glabella[1]);
    EXPECT_LT((*tip)[1], head.chin[1]);
    // The pivot the head turns about lies inside it, below and behind the centre.
    EXPECT_GT(head.pivot[1], 0.0);
    EXPECT_GT(head.pivot[2], 0.0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, HeadCentre, testing::Values(1, 2, 3, 17, 99));

TEST(HeadShapes, VaryFromSeedToSeedAndRepeatForASeed) {
    std::mt19937_64 a = seededEngine(5, 1, 0), b = seededEngine(5, 1, 0), c = seededEngine(6, 1, 0);
    const HeadShape first = drawHeadShape(a), again = drawHeadShape(b), other = drawHeadShape(c);
    EXPECT_EQ(first.height, again.height);
    EXPECT_EQ(first.noseProjection, again.noseProjection);
    EXPECT_NE(first.height, other.height);
    const HeadModel m1 = buildHeadModel(first), m2 = buildHeadModel(again);
    ASSERT_EQ(m1.mesh.vertices.size(), m2.mesh.vertices.size());
    EXPECT_EQ(m1.mesh.vertices, m2.mesh.vertices);
}

TEST(HeadShapes, StayWithinTheirDocumentedRanges) {
    for (uint64_t seed = 0; seed < 200; ++seed) {
        std::mt19937_64 engine = seededEngine(seed, 1, 0);
        const HeadShape s = drawHeadShape(engine);
        EXPECT_GE(s.height, 230 * 0.86 * 0.95 - 1e-9);
        EXPECT_LE(s.height, 230 * 1.08 * 1.05 + 1e-9);
        EXPECT_GE(s.noseProjection, 14 * 0.86 - 1e-9);
        EXPECT_LE(s.noseProjection, 30 * 1.08 + 1e-9);
        EXPECT_GE(s.jawWidth, 0.62);
        EXPECT_LE(s.jawWidth, 0.82);
    }
}

// Hair, beard and cap lie outside the skin; the mesh stays a set of valid triangles.
TEST(HeadShapes, HairAndCapsCoverTheSkullFromOutside) {
    HeadShape shape = bareHead(3);
    const HeadModel bare = buildHeadModel(shape);
    shape.hair = HairStyle::medium;
    shape.hairThickness = 25;
    const HeadModel haired = buildHeadModel(shape);
    EXPECT_NEAR(extentOf(haired.mesh).lo[1], bare.top[1] - 25, 1.0);
    EXPECT_GT(extentOf(haired.mesh).hi[2], bare.back[2] + 20);
    shape.cap = true;
    shape.beard = 12;
    for (HairStyle style : {HairStyle::long_, HairStyle::bun, HairStyle::ponytail, HairStyle::cropped}) {
        shape.hair = style;
        const HeadModel m = buildHeadModel(shape);
        ASSERT_EQ(m.mesh.triangles.size(), m.mesh.surfaces.size());
        const int n = static_cast<int>(m.mesh.vertices.size());
        for (const cv::Vec3i& t : m.mesh.triangles)
            for (int k = 0; k < 3; ++k) ASSERT_TRUE(t[k] >= 0 && t[k] < n);
        EXPECT_TRUE(std::count(m.mesh.surfaces.begin(), m.mesh.surfaces.end(), Surface::hair) > 0);
        EXPECT_TRUE(std::count(m.mesh.surfaces.begin(), m.mesh.surfaces.end(), Surface::cloth) > 0);
    }
}

// The renderer's rotation is the library's own Rx(a)·Ry(b)·Rz(c), face along R·(0,0,-1).
TEST(Rotations, MatchTheLibrarysAngleConvention) {
    const double cases[][3] = {{0, 0, 0}, {30, 0, 0}, {0, -45, 0}, {0, 0, 25}, {-20, 35, 10}, {55, -70, -38}};
    for (const auto& c : cases) {
        const cv::Matx33d r = rotationFromAngles(c[0], c[1], c[2]);
        const Matrix3f m = eulerToMatrix(static_cast<float>(c[0] * degreesToRadians),
                                        static_cast<float>(c[1] * degreesToRadians),
                                        static_cast<float>(c[2] * degreesToRadians));
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(r.val[i], m[static_cast<size_t>(i)], 1e-5) << c[0] << " " << c[1] << " " << c[2];
    }
    // A negative pitch turns the face up the image (-y), a positive yaw towards -x.
    EXPECT_LT((rotationFromAngles(-30, 0, 0) * cv::Vec3d(0, 0, -1))[1], -0.4);
    EXPECT_LT((rotationFromAngles(0, 30, 0) * cv::Vec3d(0, 0, -1))[0], -0.4);
}

}  // namespace
