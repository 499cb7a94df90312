/*
 * Drives head poses through publishFrame and checks what lands in publishedCentres and
 * publishedDirectionPoints. Both vectors are globals that outlive a test, so the fixture clears
 * them before each one. A table pins the direction point for chosen angles, and the remaining
 * tests check its distance from the centre, its independence from the third angle, and how one
 * publication replaces or keeps the set of the one before.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "published_state.h"

namespace {

class PublicationTest : public ::testing::Test {
protected:
    void SetUp() override { resetPublishedState(); }
};

struct DirectionCase {
    const char* name;
    HeadPose pose;
    Vector3f expected;  // direction point
    // Zero demands an exact match, because EXPECT_NEAR then accepts no difference at all.
    float tolerance;  // mm
};

void PrintTo(const DirectionCase& c, std::ostream* os) { *os << c.name; }

class DirectionPointTest : public PublicationTest, public ::testing::WithParamInterface<DirectionCase> {};

TEST_P(DirectionPointTest, LiesAlongTheFaceDirection) {
    const DirectionCase& c = GetParam();
    publishFrame({c.pose});
    ASSERT_EQ(publishedCentres.size(), 1u);
    ASSERT_EQ(publishedDirectionPoints.size(), 1u);
    EXPECT_EQ(publishedCentres[0], (Vector3f{c.pose[0], c.pose[1], c.pose[2]}));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(publishedDirectionPoints[0][k], c.expected[k], c.tolerance) << "axis " << k;
    // A lock still held after publishing would block the next reader, so the mutex must be free
    // again here.
    EXPECT_TRUE(resultMutexIsFree());
}

// Angles are in degrees at pose indices 3 to 5. With all of them zero the point lies 150 mm nearer
// in z, 900 to 750. Yaw -30 moves x by 150 * sin 30 = 75 and z by 150 * cos 30, about 129.9. At
// yaw 90 the whole length lies along -x, which leaves nothing for the pitch to turn, so pitches 0,
// 37 and -60 expect the same point.
INSTANTIATE_TEST_SUITE_P(
    Angles, DirectionPointTest,
    ::testing::Values(
        DirectionCase{"facing_the_camera", {10, -20, 900, 0, 0, 0}, {10, -20, 750}, 0.0f},
        DirectionCase{"yaw_90", {10, -20, 900, 0, 90, 0}, {-140, -20, 900}, 1e-3f},
        DirectionCase{"yaw_90_whatever_the_pitch", {10, -20, 900, 37, 90, 0}, {-140, -20, 900}, 1e-3f},
        DirectionCase{"yaw_90_pitch_minus_60", {10, -20, 900, -60, 90, 15}, {-140, -20, 900}, 1e-3f},
        DirectionCase{"pitch_90", {10, -20, 900, 90, 0, 0}, {10, 130, 900}, 1e-3f},
        DirectionCase{"yaw_minus_30", {0, 0, 1000, 0, -30, 0}, {75, 0, 1000 - 150 * std::sqrt(3.0f) / 2}, 1e-3f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PublicationTest, TheThirdAngleNeverMovesTheDirectionPoint) {
    const float rolls[] = {0.0f, 45.0f, -170.0f, 90.0f};
    publishFrame({{5, 6, 800, 20, 30, rolls[0]}});
    const Vector3f reference = publishedDirectionPoints.at(0);
    for (float roll : rolls) {
        publishFrame({{5, 6, 800, 20, 30, roll}});
        // Exact equality, not a tolerance: the third angle may not even change the rounding.
        EXPECT_EQ(publishedDirectionPoints.at(0), reference) << "roll " << roll;
    }
}

TEST_F(PublicationTest, DirectionPointsLie150mmFromTheirCentres) {
    std::vector<HeadPose> heads;
    for (int i = 0; i < 12; ++i) {
        // Pitch runs from -80 to 74 and yaw from 170 to -149, so the heads also face away from the
        // camera.
        heads.push_back({-200.0f + 37 * i, 15.0f * i, 700.0f + 20 * i, -80.0f + 14 * i, 170.0f - 29 * i, 3.0f * i});
    }
    publishFrame(heads);
    ASSERT_EQ(publishedDirectionPoints.size(), heads.size());
    for (size_t i = 0; i < heads.size(); ++i) {
        const Vector3f& c = publishedCentres[i];
        const Vector3f& p = publishedDirectionPoints[i];
        const float distance = std::sqrt((p[0] - c[0]) * (p[0] - c[0]) + (p[1] - c[1]) * (p[1] - c[1]) +
                                         (p[2] - c[2]) * (p[2] - c[2]));
        EXPECT_NEAR(distance, 150.0f, 1e-3f) << "head " << i;
        EXPECT_EQ(c, (Vector3f{heads[i][0], heads[i][1], heads[i][2]})) << "head " << i;
    }
}

TEST_F(PublicationTest, NothingIsPublishedBeforeAnyHead) {
    publishFrame({});
    EXPECT_TRUE(publishedCentres.empty());
    EXPECT_TRUE(publishedDirectionPoints.empty());
    EXPECT_TRUE(resultMutexIsFree());
}

TEST_F(PublicationTest, FewerHeadsReplaceTheWholeSet) {
    publishFrame({{1, 2, 900, 0, 0, 0}, {300, 2, 950, 0, 0, 0}});
    ASSERT_EQ(publishedCentres.size(), 2u);
    publishFrame({{-50, 8, 1000, 0, 0, 0}});
    ASSERT_EQ(publishedCentres.size(), 1u);
    ASSERT_EQ(publishedDirectionPoints.size(), 1u);
    EXPECT_EQ(publishedCentres[0], (Vector3f{-50, 8, 1000}));
    EXPECT_EQ(publishedDirectionPoints[0], (Vector3f{-50, 8, 850}));
}

// Unlike a smaller set, an empty one replaces nothing: centre and point of the last head stay
// published.
TEST_F(PublicationTest, APassWithoutHeadsKeepsTheLastSet) {
    publishFrame({{1, 2, 900, 10, 20, 30}});
    const Vector3f centre = publishedCentres.at(0);
    const Vector3f point = publishedDirectionPoints.at(0);
    publishFrame({});
    ASSERT_EQ(publishedCentres.size(), 1u);
    ASSERT_EQ(publishedDirectionPoints.size(), 1u);
    EXPECT_EQ(publishedCentres[0], centre);
    EXPECT_EQ(publishedDirectionPoints[0], point);
}

}  // namespace
