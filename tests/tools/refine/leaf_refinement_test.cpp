#include <cstring>
#include <random>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <tbb/global_control.h>

#include "forest/tree_files.h"
#include "refine/head_collection.h"
#include "refine/leaf_refinement.h"

namespace {

constexpr double tiny = 1e-9;

LeafAngles randomAngles(std::mt19937& rng) {
    std::uniform_real_distribution<double> angle(-60, 60);
    return {angle(rng), angle(rng), angle(rng)};
}

std::vector<LeafAngles> randomLeaves(std::mt19937& rng, size_t count) {
    std::vector<LeafAngles> leaves(count);
    for (LeafAngles& a : leaves) a = randomAngles(rng);
    return leaves;
}

// Two heads made of the same two leaves in different proportions: 2/3 a + 1/3 b = L1 and
// 1/3 a + 2/3 b = L2 have the one solution a = 2 L1 - L2, b = 2 L2 - L1.
TEST(LeafRefinement, RepeatedVotesCountWithTheirMultiplicity) {
    LeafRefinement r({{0, 0, 0}, {0, 0, 0}, {7, 8, 9}});
    ASSERT_TRUE(r.addHead({0, 0, 1}, {10, -20, 30}));
    ASSERT_TRUE(r.addHead({1, 0, 1}, {40, 10, -30}));
    const std::vector<LeafAngles> solved = r.solve(tiny, 50);
    const LeafAngles a{2 * 10 - 40, 2 * -20 - 10, 2 * 30 + 30}, b{2 * 40 - 10, 2 * 10 + 20, 2 * -30 - 30};
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(solved[0][c], a[c], 1e-6);
        EXPECT_NEAR(solved[1][c], b[c], 1e-6);
        EXPECT_EQ(solved[2][c], (LeafAngles{7, 8, 9})[c]) << "a leaf no head voted with keeps its angles";
    }
    EXPECT_NEAR(r.meanSquaredError(solved), 0.0, 1e-9);
    EXPECT_GT(r.meanSquaredError({{0, 0, 0}, {0, 0, 0}, {7, 8, 9}}), 100.0);
}

// Against the closed form (A^T A + r I)^-1 A^T (labels - A initial) + initial on random heads.
TEST(LeafRefinement, MatchesTheRegularisedLeastSquaresSolution) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<uint32_t> leafOf(0, 7);
    const std::vector<LeafAngles> initial = randomLeaves(rng, 8);
    LeafRefinement r(initial);
    cv::Mat A = cv::Mat::zeros(20, 8, CV_64F), labels(20, 3, CV_64F);
    for (int h = 0; h < 20; ++h) {
        std::vector<uint32_t> votes(1 + h % 5);
        for (uint32_t& v : votes) {
            v = leafOf(rng);
            A.at<double>(h, static_cast<int>(v)) += 1.0 / static_cast<double>(votes.size());
        }
        const LeafAngles label = randomAngles(rng);
        for (int c = 0; c < 3; ++c) labels.at<double>(h, c) = label[c];
        ASSERT_TRUE(r.addHead(votes, label));
    }
    for (double regularization : {0.01, 0.3, 5.0}) {
        cv::Mat start(8, 3, CV_64F);
        for (int l = 0; l < 8; ++l)
            for (int c = 0; c < 3; ++c) start.at<double>(l, c) = initial[static_cast<size_t>(l)][c];
        const cv::Mat normal = A.t() * A + regularization * cv::Mat::eye(8, 8, CV_64F);
        cv::Mat delta;
        ASSERT_TRUE(cv::solve(normal, A.t() * (labels - A * start), delta, cv::DECOMP_CHOLESKY));
        const std::vector<LeafAngles> solved = r.solve(regularization, 100);
        for (int l = 0; l < 8; ++l)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(solved[static_cast<size_t>(l)][c], start.at<double>(l, c) + delta.at<double>(l, c), 1e-6)
                    << "regularization " << regularization << " leaf " << l << " angle " << c;
    }
}

// Many heads over many leaves, so that the products split across workers: one thread and all
// of them give the same bits.
TEST(LeafRefinement, SolvesAlikeOnAnyNumberOfThreads) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<uint32_t> leafOf(0, 4999);
    const std::vector<LeafAngles> initial = randomLeaves(rng, 5000);
    LeafRefinement r(initial);
    for (int h = 0; h < 20000; ++h) {
        std::vector<uint32_t> votes(1 + rng() % 40);
        for (uint32_t& v : votes) v = leafOf(rng);
        ASSERT_TRUE(r.addHead(votes, randomAngles(rng)));
    }
    std::vector<LeafAngles> serial;
    {
        const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
        serial = r.solve(0.01, 40);
    }
    const std::vector<LeafAngles> parallel = r.solve(0.01, 40);
    ASSERT_EQ(parallel.size(), serial.size());
    EXPECT_EQ(std::memcmp(parallel.data(), serial.data(), serial.size() * sizeof(LeafAngles)), 0);
    EXPECT_LT(r.meanSquaredError(parallel), r.meanSquaredError(initial));
}

// Nine heads at 10 degrees and one at 100, all from the same leaf: least squares gives their
// mean, 19; Huber's weights with scale 8 give the point where the nine inliers' pull equals the
// outlier's capped one, 9 (10 - m) + 8 = 0, m = 10 + 8/9.
TEST(LeafRefinement, RobustFitResistsAHeadNoLeafCanFit) {
    LeafRefinement r({{0, 0, 0}});
    for (int h = 0; h < 9; ++h) ASSERT_TRUE(r.addHead({0}, {10, 0, 0}));
    ASSERT_TRUE(r.addHead({0}, {100, 0, 0}));
    EXPECT_NEAR(r.solve(tiny, 20)[0][0], 19.0, 1e-6);
    EXPECT_NEAR(r.solveRobust(tiny, 20, 8.0, 6)[0][0], 10.0 + 8.0 / 9.0, 1e-3);
    EXPECT_NEAR(r.solveRobust(tiny, 20, 8.0, 0)[0][0], 19.0, 1e-6) << "no rounds: least squares";
    EXPECT_NEAR(r.solveRobust(tiny, 20, 0.0, 6)[0][0], 19.0, 1e-6) << "scale 0: least squares";
}

// With a scale above every head's error all weights are 1, and the weighted fit is the plain one.
TEST(LeafRefinement, RobustFitWithinTheScaleIsLeastSquares) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<uint32_t> leafOf(0, 49);
    LeafRefinement r(randomLeaves(rng, 50));
    for (int h = 0; h < 300; ++h) {
        std::vector<uint32_t> votes(1 + h % 7);
        for (uint32_t& v : votes) v = leafOf(rng);
        ASSERT_TRUE(r.addHead(votes, randomAngles(rng)));
    }
    const std::vector<LeafAngles> plain = r.solve(0.05, 60);
    const std::vector<LeafAngles> robust = r.solveRobust(0.05, 60, 1e6, 3);
    EXPECT_EQ(std::memcmp(plain.data(), robust.data(), plain.size() * sizeof(LeafAngles)), 0);
    EXPECT_GT(r.meanSquaredError(r.solveRobust(0.05, 60, 2.0, 3)), r.meanSquaredError(plain))
        << "weighting heads down can only raise the unweighted squared error";
}

TEST(LeafRefinement, StrongRegularisationKeepsTheLeaves) {
    LeafRefinement r({{5, 5, 5}, {-5, 0, 5}});
    ASSERT_TRUE(r.addHead({0, 1}, {60, 60, 60}));
    const std::vector<LeafAngles> solved = r.solve(1e9, 20);
    EXPECT_NEAR(solved[0][0], 5.0, 1e-6);
    EXPECT_NEAR(solved[1][0], -5.0, 1e-6);
}

TEST(LeafRefinement, RefusesHeadsWithoutVotesOrWithUnknownLeaves) {
    LeafRefinement r({{0, 0, 0}, {1, 1, 1}});
    EXPECT_FALSE(r.addHead({}, {1, 2, 3}));
    EXPECT_FALSE(r.addHead({0, 2}, {1, 2, 3}));
    EXPECT_EQ(r.headCount(), 0u);
    EXPECT_EQ(r.meanSquaredError({{0, 0, 0}, {1, 1, 1}}), 0.0);
    const std::vector<LeafAngles> solved = r.solve(tiny, 10);
    EXPECT_EQ(solved[1][2], 1.0);
}

// Leaves are numbered tree after tree, so a vote's leaf pointer names one refitted value.
TEST(ForestLeaves, NumberTheLeavesInForestOrder) {
    RegressionForest forest(2);
    forest.trees[0] = std::make_unique<RegressionTree>(singleLeafTree(makeLeaf(1.0f, {0, 0, 0, 1, 2, 3}, 0.0f)));
    forest.trees[1] = std::make_unique<RegressionTree>(oneSplitTree(TreeNode{}));
    forest.trees[1]->leaves[1].mean.at<float>(4) = 7.0f;
    const ForestLeaves leaves(forest);
    EXPECT_EQ(leaves.treeStart, (std::vector<size_t>{0, 1}));
    uint32_t number = 99;
    ASSERT_TRUE(leaves.numberOf(&forest.trees[1]->leaves[1].variance, number));
    EXPECT_EQ(number, 2u);
    ASSERT_TRUE(leaves.numberOf(&forest.trees[0]->leaves[0].variance, number));
    EXPECT_EQ(number, 0u);
    EXPECT_FALSE(leaves.numberOf(&forest.trees[1]->leaves[1].foregroundProbability, number));
    const std::vector<LeafAngles> angles = leaves.angles();
    ASSERT_EQ(angles.size(), 3u);
    EXPECT_EQ(angles[0], (LeafAngles{1, 2, 3}));
    EXPECT_EQ(angles[2], (LeafAngles{0, 7, 0}));
}

}  // namespace
