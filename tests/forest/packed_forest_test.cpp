#include <random>
#include <tuple>

#include <opencv2/imgproc.hpp>
#include <gtest/gtest.h>

#include "common/random_forest.h"
#include "forest/packed_forest.h"
#include "forest/tree_files.h"

namespace {

enum class Depths {
    fractional,  // whole and fractional: the entries stay doubles
    whole,       // whole depths up to 3000: 32-bit entries
    huge,        // whole depths near 2 * 10^6: 32-bit entries past 2^31, whose four-entry sums wrap
};

// Random depth images with holes and small depths; every patch of a random forest must reach
// the leaf that the literal descent reaches.
class PackedDescent : public testing::TestWithParam<std::tuple<uint32_t, Depths>> {};

TEST_P(PackedDescent, ReachesTheLeavesOfTheLiteralDescent) {
    const Depths depths = std::get<1>(GetParam());
    std::mt19937 rng(std::get<0>(GetParam()));
    RandomTreeShape shape;
    shape.depth = 6;
    shape.patchSize = 12;
    shape.maxThreshold = 400;
    RegressionForest forest(3);
    for (auto& tree : forest.trees) {
        tree = std::make_unique<RegressionTree>(randomTree(rng, shape));
        // Leaves above the last level, as trained trees have them; the slots below them are
        // never reached and hold splits that would lead nowhere.
        for (size_t i = 1; i < tree->nodes.size() / 2; ++i)
            if (rng() % 5 == 0) tree->nodes[i].leafIndex = static_cast<int32_t>(rng() % tree->leaves.size());
        for (size_t i = 1; i < tree->nodes.size(); ++i)
            if (tree->nodes[(i - 1) / 2].leafIndex != -1) tree->nodes[i].leafIndex = -1;
    }
    const PackedForest packed(forest);

    cv::Mat depth(40, 50, CV_32F);
    std::uniform_real_distribution<float> value(0.0f, 3000.0f);
    for (int r = 0; r < depth.rows; ++r)
        for (int c = 0; c < depth.cols; ++c) {
            const unsigned kind = rng() % 6;
            float& z = depth.at<float>(r, c);
            if (depths == Depths::huge)
                z = kind == 0 ? 0.0f : float(1800000 + rng() % 250000);
            else
                z = kind == 0                                  ? 0.0f
                    : kind == 1                                ? float(rng() % 11)
                    : kind == 2 && depths == Depths::fractional ? value(rng)
                                                               : std::round(value(rng));
        }
    cv::Mat integral, mask, maskIntegral;
    cv::integral(depth, integral, -1);
    cv::threshold(depth, mask, 10.0, 1.0, cv::THRESH_BINARY);
    cv::integral(mask, maskIntegral, -1);
    const std::vector<cv::Mat> channels{integral};

    // A region that starts inside the image, as a search window does.
    const PatchRect region{3, 2, 45, 36};
    JointIntegral joint;
    joint.build(integral, maskIntegral, region);
    ASSERT_EQ(joint.whole, depths != Depths::fractional);
    if (depths == Depths::huge) {
        ASSERT_GT(joint.entry(region.y + region.height, region.x + region.width).sum, 0x1p31);
    }
    std::vector<const PackedLeaf*> leaves(3);
    int patches = 0;
    for (int y = region.y; y + shape.patchSize <= region.y + region.height; ++y) {
        std::vector<int> xs;
        std::vector<const TreeLeaf*> rowExpected;
        for (int x = region.x; x + shape.patchSize <= region.x + region.width; ++x, ++patches) {
            const PatchRect patch{x, y, shape.patchSize, shape.patchSize};
            const std::vector<const TreeLeaf*> expected = collectLeaves(forest, channels, maskIntegral, patch);
            packed.collectRowLeaves(joint, &x, 1, y, leaves.data());  // one patch alone
            for (size_t t = 0; t < 3; ++t) ASSERT_EQ(leaves[t]->origin, expected[t]) << x << "," << y << " tree " << t;
            if (x % 3 == 0) {  // every third patch, as a stride would pick them
                xs.push_back(x);
                rowExpected.insert(rowExpected.end(), expected.begin(), expected.end());
            }
        }
        std::vector<const PackedLeaf*> rowLeaves(xs.size() * 3);
        packed.collectRowLeaves(joint, xs.data(), xs.size(), y, rowLeaves.data());
        for (size_t i = 0; i < rowLeaves.size(); ++i) ASSERT_EQ(rowLeaves[i]->origin, rowExpected[i]) << "row " << y;
        // Tree ranges filled one after the other, as parallel blocks do, give the same entries.
        std::vector<const PackedLeaf*> splitLeaves(xs.size() * 3, nullptr);
        packed.collectRowLeaves(joint, xs.data(), xs.size(), y, splitLeaves.data(), 1, 3);
        for (size_t i = 0; i < splitLeaves.size(); ++i) ASSERT_EQ(splitLeaves[i] == nullptr, i % 3 == 0) << "row " << y;
        packed.collectRowLeaves(joint, xs.data(), xs.size(), y, splitLeaves.data(), 0, 1);
        ASSERT_EQ(splitLeaves, rowLeaves) << "row " << y;
    }
    EXPECT_GT(patches, 500);
}

INSTANTIATE_TEST_SUITE_P(Seeds, PackedDescent,
                         testing::Combine(testing::Range(1u, 9u),
                                          testing::Values(Depths::fractional, Depths::whole, Depths::huge)));

TEST(PackedForest, CopiesLeafValues) {
    RegressionForest forest(1);
    forest.trees[0] = std::make_unique<RegressionTree>(singleLeafTree(makeLeaf(0.75f, {1, 2, 3, 4, 5, 6}, 9.5f)));
    const PackedForest packed(forest);
    cv::Mat zeros = cv::Mat::zeros(5, 5, CV_64F);
    JointIntegral joint;
    joint.build(zeros, zeros, {0, 0, 4, 4});
    const PackedLeaf* leaf = nullptr;
    const int x = 0;
    packed.collectRowLeaves(joint, &x, 1, 0, &leaf);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->origin, &forest.trees[0]->leaves[0]);
    EXPECT_EQ(leaf->foregroundProbability, 0.75f);
    EXPECT_EQ(leaf->variance, 9.5f);
    EXPECT_EQ(std::vector<float>(leaf->mean, leaf->mean + 6), std::vector<float>({1, 2, 3, 4, 5, 6}));
}

}  // namespace
