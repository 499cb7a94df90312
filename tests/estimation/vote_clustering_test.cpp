/*
 * Pins down how votes become heads: the threshold, the strict radii, the limits of 20 candidates
 * and ten passes, and the exact float results. Hand-made votes sit on a boundary or one float step
 * inside it, while seeded random scenes go through both clusterVotes and the reference estimator
 * and are compared bit for bit. Both must get the votes in the same order, since the grouping and
 * the rounding of float sums depend on it. Several cases leave the radius ratios at their defaults
 * and so rely on those values.
 */
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "estimation/reference_estimator.h"
#include "estimation/vote_clustering.h"

namespace {

Vote voteAt(float x, float y, float z, float a = 0, float b = 0, float c = 0) { return Vote{{x, y, z, a, b, c}}; }

std::vector<Vote> copies(const Vote& v, int n) { return std::vector<Vote>(size_t(n), v); }

// threshold = trees * headThreshold / stride^2; 1 tree, stride 1 makes it headThreshold.
EstimatorSettings settingsWithThreshold(int headThreshold) {
    EstimatorSettings s;
    s.stride = 1;
    s.headThreshold = headThreshold;
    return s;
}

struct Result {
    std::vector<HeadPose> means;
    std::vector<VoteCluster> clusters;
};

Result run(const std::vector<Vote>& votes, const EstimatorSettings& s, int trees = 1) {
    Result r;
    clusterVotes(votes, trees, s, r.means, r.clusters);
    return r;
}

// Stricter than ==: it tells -0 from 0.
bool sameBits(const HeadPose& a, const HeadPose& b) { return std::memcmp(a.data(), b.data(), sizeof a) == 0; }

TEST(VoteThreshold, RoundsHalfToEven) {
    struct Case {
        int trees, head, stride;
        int64_t expected;
    };
    // 10 * 400 / 9 = 444.4 gives 444; 3 * 30 / 4 = 22.5 lies halfway and goes to the even 22. The
    // negative result is kept as it is, and the last product does not fit in 32 bits.
    for (Case c : {Case{10, 400, 5, 160}, Case{10, 400, 3, 444}, Case{3, 30, 2, 22}, Case{1, 5, 2, 1},
                   Case{1, 7, 2, 2}, Case{10, -20, 5, -8}, Case{100000, 0x7fffffff, 1, 214748364700000}}) {
        EXPECT_EQ(voteThreshold(c.trees, c.head, c.stride), c.expected) << c.trees << " " << c.head << " " << c.stride;
    }
}

TEST(ClusterRadius, FollowsTheRatios) {
    EXPECT_EQ(clusterRadiusSq(1.0f), 55884.9609375f);
    EXPECT_EQ(refineRadiusSq(6.0f), 1552.35986328125f);
    EXPECT_EQ(clusterRadiusSq(0.5f), 4.0f * 55884.9609375f);
}

TEST(VoteClustering, NoVotesNoHeads) {
    Result r = run({}, settingsWithThreshold(0));
    EXPECT_TRUE(r.means.empty());
    EXPECT_TRUE(r.clusters.empty());
}

TEST(VoteClustering, IdenticalVotesFormOneHeadOnlyAboveTheThreshold) {
    const Vote v = voteAt(10, 20, 900, 5, -6, 7);
    for (auto [count, heads] : {std::pair{6, 1u}, std::pair{5, 0u}, std::pair{4, 0u}}) {
        Result r = run(copies(v, count), settingsWithThreshold(5));
        ASSERT_EQ(r.means.size(), heads) << count;
        ASSERT_EQ(r.clusters.size(), heads);
        if (heads) {
            // Exact equality holds because the sums of these small whole values and their division
            // by 6 are exact in float.
            EXPECT_EQ(r.means[0], v.pose);
            EXPECT_EQ(r.clusters[0].size(), size_t(count));
        }
    }
}

// (a, b) with a^2 + b^2, summed in float from 0, exactly `radiusSq`.
std::pair<float, float> offsetAtSquaredDistance(float radiusSq) {
    for (float a = 0.0f; a < 100.0f; a += 1.0f) {
        float b = std::sqrt(radiusSq - a * a);
        // The rounded root may not square back to the target, so a few floats below it are tried
        // before the next a. For a small radiusSq, a can pass the radius; b is then NaN and
        // matches nothing.
        for (int step = 0; step < 8; ++step, b = std::nextafter(b, 0.0f)) {
            float d = 0.0f;
            d += a * a;
            d += b * b;
            if (d == radiusSq) return {a, b};
        }
    }
    return {NAN, NAN};
}

TEST(VoteClustering, GroupingRadiusIsStrict) {
    const auto [a, b] = offsetAtSquaredDistance(clusterRadiusSq(1.0f));
    ASSERT_FALSE(std::isnan(a));
    EstimatorSettings s = settingsWithThreshold(0);
    s.refineRadiusRatio = 0.5f;  // refinement keeps every member
    // Each vote alone still exceeds threshold 0, so two groups show up as two clusters. The offset
    // was made for ratio 1, so clusterRadiusRatio has to default to 1 as well.
    Result atRadius = run({voteAt(0, 0, 1000), voteAt(a, b, 1000)}, s);
    EXPECT_EQ(atRadius.clusters.size(), 2u);
    Result inside = run({voteAt(0, 0, 1000), voteAt(a, std::nextafter(b, 0.0f), 1000)}, s);
    EXPECT_EQ(inside.clusters.size(), 1u);
}

TEST(VoteClustering, RefinementRadiusIsStrict) {
    // Four votes at the origin and two opposite ones: the grouped mean is exactly the origin,
    // so the opposite votes lie at their offset from it.
    const auto [a, b] = offsetAtSquaredDistance(refineRadiusSq(6.0f));
    ASSERT_FALSE(std::isnan(a));
    for (auto [dy, kept] : {std::pair{b, 4u}, std::pair{std::nextafter(b, 0.0f), 6u}}) {
        std::vector<Vote> votes = copies(voteAt(0, 0, 1000), 4);
        votes.push_back(voteAt(a, dy, 1000));
        votes.push_back(voteAt(-a, -dy, 1000));
        // With 4 votes kept, the refined list equals the threshold and still counts. The offset
        // assumes that refineRadiusRatio defaults to 6.
        Result r = run(votes, settingsWithThreshold(4));
        ASSERT_EQ(r.clusters.size(), 1u);
        EXPECT_EQ(r.clusters[0].size(), kept);
    }
}

TEST(VoteClustering, TwentyCandidatesAtMost) {
    std::vector<Vote> votes;
    // The votes are 1000 mm apart, beyond the grouping radius of about 236 mm at ratio 1, so each
    // starts its own candidate until the one at x = 20000 finds no room.
    for (int i = 0; i < 21; ++i) votes.push_back(voteAt(1000.0f * i, 0, 1000));
    Result r = run(votes, settingsWithThreshold(0));
    ASSERT_EQ(r.means.size(), 20u);
    EXPECT_EQ(r.means.back()[0], 19000.0f);
}

TEST(VoteClustering, GroupsMergeWithALargerRadius) {
    std::vector<Vote> votes = copies(voteAt(0, 0, 1000), 10);
    const std::vector<Vote> far = copies(voteAt(300, 0, 1000), 10);
    votes.insert(votes.end(), far.begin(), far.end());
    EstimatorSettings s = settingsWithThreshold(5);
    s.clusterRadiusRatio = 1.0f;
    // The radius is about 236 mm at ratio 1, short of the 300 mm gap, and about 473 mm at 0.5.
    EXPECT_EQ(run(votes, s).means.size(), 2u);
    s.clusterRadiusRatio = 0.5f;
    // One candidate of 20 whose mean ends halfway, 150 mm from both groups: refinement
    // keeps no member, so no head.
    EXPECT_EQ(run(votes, s).means.size(), 0u);
}

TEST(VoteClustering, ExactlyThresholdMembersIsNotRefinedButAnEqualRefinedListIsEmitted) {
    // 6 votes grouped (threshold 5 refines), one of them outside the refinement radius:
    // the refined list has 5 members and is emitted.
    std::vector<Vote> votes = copies(voteAt(0, 0, 1000), 5);
    votes.push_back(voteAt(100, 0, 1000));
    // The grouped mean lies at x = 100 / 6 = 16.7, so the far vote is 83.3 mm away and the other
    // five are within the radius of about 39 mm. The mean then moves to 0.
    Result r = run(votes, settingsWithThreshold(5));
    ASSERT_EQ(r.clusters.size(), 1u);
    EXPECT_EQ(r.clusters[0].size(), 5u);
    EXPECT_EQ(r.means[0], (HeadPose{0, 0, 1000, 0, 0, 0}));
}

// Passes of the mean shift from `m` until the shift falls below 1 mm^2, without a cap.
int passesToConverge(const std::vector<Vote>& votes, HeadPose m, float radiusSq) {
    for (int pass = 1; pass < 1000; ++pass) {
        std::vector<const Vote*> kept;
        for (const Vote& v : votes)
            if (reference::distanceSq(v.pose, m) < radiusSq) kept.push_back(&v);
        const HeadPose next = reference::meanOf(kept);
        const float shift = reference::distanceSq(next, m);
        m = next;
        if (shift < 1.0f) return pass;
    }
    return 1000;
}

TEST(VoteClustering, RefinementStopsAfterTenPasses) {
    // Vote density rising exponentially along x makes every pass move the mean by a few mm.
    std::vector<Vote> votes;
    // x runs from 0 to 100 * ln(399), about 599, well within the grouping radius of about 788 mm
    // at ratio 0.3.
    for (int i = 1; i < 400; ++i) votes.push_back(voteAt(100.0f * std::log(float(i)), 0, 1000));
    EstimatorSettings s = settingsWithThreshold(0);
    s.clusterRadiusRatio = 0.3f;  // one candidate holds them all
    const std::vector<reference::Candidate> grouped = reference::group(votes, clusterRadiusSq(0.3f));
    ASSERT_EQ(grouped.size(), 1u);
    // Guards the test data: if the mean settled within ten passes, the cap would not be exercised.
    ASSERT_GT(passesToConverge(votes, grouped[0].mean, refineRadiusSq(6.0f)), 10);

    std::vector<HeadPose> means;
    std::vector<VoteCluster> clusters;
    reference::cluster(votes, 1, s, means, clusters);
    Result r = run(votes, s);
    ASSERT_EQ(r.means.size(), 1u);
    ASSERT_EQ(means.size(), 1u);
    EXPECT_TRUE(sameBits(r.means[0], means[0]));
    EXPECT_EQ(r.clusters[0].size(), clusters[0].size());
}

TEST(VoteClustering, NegativeThresholdAdmitsNothing) {
    // 50 votes would pass a small threshold; a negative one must give no head rather than admit
    // every group.
    EXPECT_TRUE(run(copies(voteAt(0, 0, 1000), 50), settingsWithThreshold(-1)).means.empty());
}

TEST(VoteClustering, EmptyRefinedListIsNoHead) {
    // Two votes 60 mm apart: grouped together, mean in the middle, 30 mm from each; with a
    // refinement radius below 30 mm no member is kept. Threshold 0 would otherwise emit a
    // head at the origin.
    EstimatorSettings s = settingsWithThreshold(0);
    s.refineRadiusRatio = 12.0f;  // radius about 19.7 mm
    Result r = run({voteAt(0, 0, 1000), voteAt(60, 0, 1000)}, s);
    EXPECT_TRUE(r.means.empty());
    EXPECT_TRUE(r.clusters.empty());
}

TEST(VoteClustering, MeanIsTheMeanOfItsClusterAnglesIncluded) {
    std::mt19937 rng(7);
    std::normal_distribution<float> n(0.0f, 15.0f);
    std::vector<Vote> votes;
    for (int i = 0; i < 200; ++i) votes.push_back(voteAt(n(rng), n(rng), 1000 + n(rng), n(rng), n(rng), n(rng)));
    Result r = run(votes, settingsWithThreshold(10));
    ASSERT_EQ(r.means.size(), 1u);
    HeadPose sum{};
    for (const Vote& v : r.clusters[0])
        for (int k = 0; k < 6; ++k) sum[k] += v.pose[k];
    // Exact equality needs the sum taken in cluster order, as float addition depends on the order.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(r.means[0][k], sum[k] / float(r.clusters[0].size()));
}

// The running sum kept in member order must give the float mean of the literal recompute.
class ClusteringMatchesLiteral : public testing::TestWithParam<uint32_t> {};

// Builds a random scene of up to five centres plus clutter, then compares heads, members and their
// order. A seed can also yield no votes or no heads.
TEST_P(ClusteringMatchesLiteral, BitForBit) {
    std::mt19937 rng(GetParam());
    std::uniform_int_distribution<int> heads(0, 5);
    std::uniform_real_distribution<float> pos(-600.0f, 600.0f), depth(700.0f, 3000.0f), spread(5.0f, 80.0f);
    std::vector<Vote> votes;
    const int headCount = heads(rng);
    std::vector<HeadPose> centres;
    for (int h = 0; h < headCount; ++h) centres.push_back({pos(rng), pos(rng), depth(rng), pos(rng) / 20, 0, 0});
    const int voteCount = std::uniform_int_distribution<int>(0, 3000)(rng);
    for (int i = 0; i < voteCount; ++i) {
        // The empty test comes first: without centres every vote is clutter, and the modulo by
        // centres.size() below would divide by zero.
        if (centres.empty() || rng() % 10 == 0) {  // clutter
            votes.push_back(voteAt(pos(rng), pos(rng), depth(rng), pos(rng), pos(rng), pos(rng)));
            continue;
        }
        const HeadPose& c = centres[rng() % centres.size()];
        std::normal_distribution<float> n(0.0f, spread(rng));
        votes.push_back(voteAt(c[0] + n(rng), c[1] + n(rng), c[2] + n(rng), c[3] + n(rng), n(rng), n(rng)));
    }
    EstimatorSettings s;
    s.stride = 1 + int(rng() % 6);
    // With the stride above and up to 10 trees, the vote threshold can run from 0 to 4990, beyond
    // the 3000 votes possible, so a scene can end without a head.
    s.headThreshold = int(rng() % 500);
    s.clusterRadiusRatio = std::uniform_real_distribution<float>(0.6f, 2.0f)(rng);
    s.refineRadiusRatio = std::uniform_real_distribution<float>(3.0f, 9.0f)(rng);
    const int trees = 1 + int(rng() % 10);

    std::vector<HeadPose> means;
    std::vector<VoteCluster> clusters;
    reference::cluster(votes, trees, s, means, clusters);
    Result r = run(votes, s, trees);
    // Must stop the test on a mismatch, as the loop indexes both results by the same i.
    ASSERT_EQ(r.means.size(), means.size());
    for (size_t i = 0; i < means.size(); ++i) {
        EXPECT_TRUE(sameBits(r.means[i], means[i])) << "head " << i;
        ASSERT_EQ(r.clusters[i].size(), clusters[i].size());
        for (size_t j = 0; j < clusters[i].size(); ++j) EXPECT_TRUE(sameBits(r.clusters[i][j].pose, clusters[i][j].pose));
    }
}

// The end is excluded: 40 seeds, 1 to 40.
INSTANTIATE_TEST_SUITE_P(Seeds, ClusteringMatchesLiteral, testing::Range(1u, 41u));

}  // namespace
