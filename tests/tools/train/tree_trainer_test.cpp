// The trainer learns a small separable problem, and its trees load and descend in the library.

#include <random>

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include "common/tree_writer.h"
#include "estimation/feature_channels.h"
#include "forest/tree_descent.h"
#include "forest/tree_files.h"
#include "train/tree_trainer.h"

namespace {

constexpr int side = 16;  // patch and frame size

enum class Kind { leftNear, topNear, flat };

// A 16 x 16 cloud whose depth pattern shows the kind: nearer left half, nearer top half, or flat.
FeatureChannels frameOf(Kind kind, std::mt19937& e) {
    cv::Mat cloud(side + 1, side + 1, CV_32FC3);
    std::uniform_int_distribution<int> noise(-3, 3);
    for (int r = 0; r <= side; ++r)
        for (int c = 0; c <= side; ++c) {
            float z = 1000.0f;
            if (kind == Kind::leftNear) z = c < side / 2 ? 800.0f : 900.0f;
            if (kind == Kind::topNear) z = r < side / 2 ? 800.0f : 900.0f;
            cloud.at<cv::Vec3f>(r, c) = {static_cast<float>(c), static_cast<float>(r), z + static_cast<float>(noise(e))};
        }
    FeatureChannels ch;
    buildFeatureChannels(cloud, side, side, ch);
    return ch;
}

PatchTarget targetOf(Kind kind) {
    if (kind == Kind::leftNear) return {10, 0, 50, 30, 0, 0};
    if (kind == Kind::topNear) return {-10, 0, 50, -30, 5, 0};
    return {};
}

struct Problem {
    PatchSet set;
    std::vector<FeatureChannels> frames;
    std::vector<Kind> kinds;
};

Problem makeProblem() {
    Problem p;
    p.set.patchWidth = p.set.patchHeight = side;
    std::mt19937 e(5);
    for (int i = 0; i < 90; ++i) {
        const Kind kind = static_cast<Kind>(i % 3);
        p.frames.push_back(frameOf(kind, e));
        p.kinds.push_back(kind);
        const FeatureChannels& ch = p.frames.back();
        p.set.add(ch.channelImages[2], {0, 0, side, side}, kind != Kind::flat, targetOf(kind));
    }
    return p;
}

TreeSettings smallSettings() {
    TreeSettings s;
    s.maxDepth = 4;
    s.minPatches = 2;
    s.minLeafPatches = 1;
    s.rectanglePairs = 200;
    s.thresholds = 10;
    return s;
}

// Value memory in MB: enough for the whole root at once, or so little that every node of more
// than 64 patches is read in chunks of 64.
class TreeTrainerChunks : public testing::TestWithParam<double> {
protected:
    TreeSettings settings() const {
        TreeSettings s = smallSettings();
        s.valueMemoryMB = GetParam();
        return s;
    }
};

TEST_P(TreeTrainerChunks, LearnsASeparableProblemAndTheWrittenTreeDescendsToTheRightLeaves) {
    const Problem p = makeProblem();
    const RegressionTree trained = trainTree(p.set, settings(), 42);
    const TempDir dir;  // its own, since the instances run at the same time
    const std::string path = dir.file("tree.data");
    std::string error;
    ASSERT_TRUE(writeTreeFile(path, trained, error)) << error;
    RegressionTree loaded;
    testing::internal::CaptureStdout();
    const bool ok = loadTree(path.c_str(), loaded);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok);
    EXPECT_EQ(loaded.patchWidth, side);
    EXPECT_EQ(loaded.leafCount, trained.leafCount);

    for (size_t i = 0; i < p.frames.size(); ++i) {
        const TreeLeaf& leaf = descendTree(loaded, p.frames[i].featureChannels, p.frames[i].maskIntegral, {0, 0, side, side});
        if (p.kinds[i] == Kind::flat) {
            EXPECT_EQ(leaf.foregroundProbability, 0.0f) << "frame " << i;
            continue;
        }
        EXPECT_EQ(leaf.foregroundProbability, 1.0f) << "frame " << i;
        const PatchTarget t = targetOf(p.kinds[i]);
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(leaf.mean.at<float>(k), t[k], 1e-4) << "frame " << i << " element " << k;
        EXPECT_NEAR(leaf.variance, 0.0f, 1e-3);
    }
}

TEST_P(TreeTrainerChunks, SameTreeOnAnyNumberOfThreadsAndDifferentTreesForOtherSeeds) {
    const Problem p = makeProblem();
    TreeSettings s = settings();
    s.rectanglePairs = 50;
    std::vector<char> serial, parallel, otherSeed;
    tbb::task_arena one(1), four(4);
    one.execute([&] { serial = treeFileBytes(trainTree(p.set, s, 7)); });
    four.execute([&] { parallel = treeFileBytes(trainTree(p.set, s, 7)); });
    four.execute([&] { otherSeed = treeFileBytes(trainTree(p.set, s, 8)); });
    EXPECT_EQ(serial, parallel);
    EXPECT_NE(serial, otherSeed);
}

INSTANTIATE_TEST_SUITE_P(ValueMemory, TreeTrainerChunks, testing::Values(2048.0, 1e-6),
                         [](const testing::TestParamInfo<double>& info) {
                             return info.param > 1.0 ? std::string("WholeNodes") : std::string("ChunksOf64");
                         });

TEST(TreeTrainer, StopsAtTheDepthLimitAndKeepsEverySlotWellFormed) {
    const Problem p = makeProblem();
    TreeSettings s = smallSettings();
    s.maxDepth = 1;
    TreeReport report;
    const RegressionTree tree = trainTree(p.set, s, 3, &report);
    EXPECT_EQ(tree.depth, 1);
    ASSERT_EQ(tree.nodes.size(), 3u);
    EXPECT_EQ(tree.nodes[0].leafIndex, -1);
    EXPECT_EQ(report.leaves, 2);
    for (const TreeNode& n : tree.nodes) EXPECT_LT(n.leafIndex, tree.leafCount);
    // With one split, one leaf must still mix two kinds: its probability lies strictly between 0 and 1
    // or it holds both head kinds with a non-zero spread.
    bool mixed = false;
    for (const TreeLeaf& l : tree.leaves) mixed |= (l.foregroundProbability > 0 && l.foregroundProbability < 1) || l.variance > 1;
    EXPECT_TRUE(mixed);
}

TEST(TreeTrainer, AllNonHeadPatchesGiveASingleLeafWithoutVotes) {
    PatchSet set;
    set.patchWidth = set.patchHeight = side;
    std::mt19937 e(9);
    for (int i = 0; i < 30; ++i) {
        const FeatureChannels ch = frameOf(Kind::flat, e);
        set.add(ch.channelImages[2], {0, 0, side, side}, false, {});
    }
    const RegressionTree tree = trainTree(set, smallSettings(), 1);
    EXPECT_EQ(tree.depth, 0);
    ASSERT_EQ(tree.leafCount, 1);
    EXPECT_EQ(tree.nodes[0].leafIndex, 0);
    EXPECT_EQ(tree.leaves[0].foregroundProbability, 0.0f);
}

// A leaf of 20 head patches and one stray non-head patch (depth 0: the root is the leaf); a leaf
// of non-head patches alone is never written as a head leaf.
struct HeadShareCase {
    double share;
    int heads;
    float probability;
};

class TreeTrainerHeadLeafShare : public testing::TestWithParam<HeadShareCase> {};

TEST_P(TreeTrainerHeadLeafShare, WritesAHeadEnoughLeafAsAHeadLeafAndLeavesTheRest) {
    const HeadShareCase c = GetParam();
    PatchSet set;
    set.patchWidth = set.patchHeight = side;
    std::mt19937 e(11);
    for (int i = 0; i < 21; ++i) {
        const bool head = i < c.heads;
        const FeatureChannels ch = frameOf(Kind::leftNear, e);
        set.add(ch.channelImages[2], {0, 0, side, side}, head, head ? targetOf(Kind::leftNear) : PatchTarget{});
    }
    TreeSettings s = smallSettings();
    s.maxDepth = 0;
    s.headLeafShare = c.share;
    const RegressionTree tree = trainTree(set, s, 1);
    ASSERT_EQ(tree.leafCount, 1);
    EXPECT_EQ(tree.leaves[0].foregroundProbability, c.probability);
    if (c.heads > 0) {
        EXPECT_NEAR(tree.leaves[0].mean.at<float>(3), 30.0f, 1e-4);  // the head patches' angle alone
    }
}

INSTANTIATE_TEST_SUITE_P(Shares, TreeTrainerHeadLeafShare,
                         testing::Values(HeadShareCase{1.0, 20, 20.0f / 21.0f}, HeadShareCase{0.96, 20, 20.0f / 21.0f},
                                         HeadShareCase{0.95, 20, 1.0f}, HeadShareCase{0.5, 20, 1.0f},
                                         HeadShareCase{1.0, 21, 1.0f}, HeadShareCase{0.0, 0, 0.0f}));

}  // namespace
