/*
 * Checks how patches of a point cloud become votes, with forests whose trees are single leaves, so
 * each expected vote can be worked out by hand. voteAll builds the feature channels, lays a grid
 * over their search window and runs votePatches on one thread. The tests then look at the grid's
 * extent, the vote's value, the leaf and patch filters, and the order of the votes. The last one
 * compares several thread counts with the serial run.
 */
#include <gtest/gtest.h>

#include "estimation/feature_channels.h"
#include "estimation/patch_voting.h"
#include "forest/tree_files.h"

namespace {

// A cloud of `rows` x `cols` points at depth z, X = column, Y = row.
cv::Mat flatCloud(int rows, int cols, float z) {
    cv::Mat cloud(rows, cols, CV_32FC3);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) cloud.at<cv::Vec3f>(r, c) = cv::Vec3f(float(c), float(r), z);
    return cloud;
}

// Moves the trees into heap objects owned by the forest, so the leaf addresses stay the same when
// the forest itself is returned.
RegressionForest forestOf(std::vector<RegressionTree> trees) {
    RegressionForest forest(static_cast<int>(trees.size()));
    for (size_t i = 0; i < trees.size(); ++i) forest.trees[i] = std::make_unique<RegressionTree>(std::move(trees[i]));
    return forest;
}

// The patch size comes from the first tree, so the trees of a test forest should share one size.
// The packed forest is a temporary, yet the votes stay usable because they point into the leaves
// of the caller's forest.
std::vector<Vote> voteAll(const RegressionForest& forest, const cv::Mat& cloud, float maxVariance = 1000.0f,
                          float minProbability = 1.0f, int stride = 1) {
    FeatureChannels fc;
    const RegressionTree& first = *forest.trees[0];
    buildFeatureChannels(cloud, first.patchWidth, first.patchHeight, fc);
    const PatchGrid grid{fc.searchWindow, first.patchWidth, first.patchHeight, stride};
    std::vector<Vote> votes;
    WorkerArena serial(1);
    VotingScratch scratch;
    votePatches(PackedForest(forest), {cloud, fc.joint}, grid, maxVariance, minProbability, serial, scratch, votes);
    return votes;
}

TEST(PatchGrid, RowsAndColumnsStopStrictlyBeforeTheWindowEnd) {
    struct Case {
        PatchRect window;
        int patch, stride, rows, columns;
    };
    // The count is the window size less the patch, divided by the stride and rounded up. A height
    // of 20 with patch 10 and stride 5 gives rows 0 and 5; a height of 21 adds row 10. For 640x480
    // it is 400 / 3, so 134 rows, and 560 / 3, so 187 columns.
    for (Case c : {Case{{0, 0, 0, 0}, 4, 1, 0, 0}, Case{{3, 5, 10, 4}, 4, 1, 0, 6}, Case{{3, 5, 10, 5}, 4, 1, 1, 6},
                   Case{{0, 0, 100, 20}, 10, 5, 2, 18}, Case{{0, 0, 100, 21}, 10, 5, 3, 18},
                   Case{{0, 0, 640, 480}, 80, 3, 134, 187}}) {
        const PatchGrid g{c.window, c.patch, c.patch, c.stride};
        EXPECT_EQ(g.rowCount(), c.rows);
        EXPECT_EQ(g.columnCount(), c.columns);
    }
}

TEST(PatchVoting, VoteIsLeafMeanPlusCentrePoint) {
    // A 5x5 patch on a 6x6 cloud gives exactly one patch at (0, 0), centre pixel (2, 2).
    cv::Mat cloud = flatCloud(6, 6, 900.0f);
    // The flat cloud would hold X = 2 and Y = 2 here; other values prove that the point is read
    // from the cloud and not taken from the pixel position.
    cloud.at<cv::Vec3f>(2, 2) = cv::Vec3f(100, 200, 900);
    RegressionForest forest = forestOf({singleLeafTree(makeLeaf(1.0f, {10, -20, 30, 5, 6, 7}, 3.0f), 5)});
    std::vector<Vote> votes = voteAll(forest, cloud);
    ASSERT_EQ(votes.size(), 1u);
    // The centre is added to the first three values, 100 + 10, 200 - 20 and 900 + 30; the last
    // three are the leaf's own.
    EXPECT_EQ(votes[0].pose, (HeadPose{110, 180, 930, 5, 6, 7}));
    // Votes hold addresses inside the forest's leaves, so the forest must outlive them.
    EXPECT_EQ(votes[0].leafVariance, &forest.trees[0]->leaves[0].variance);
    EXPECT_EQ(votes[0].leafProbability, &forest.trees[0]->leaves[0].foregroundProbability);
}

TEST(PatchVoting, LeafFiltersLetEqualityThrough) {
    struct Case {
        float probability, variance;
        bool votes;
    };
    // With limits of 1.0 and 1000, a leaf on both limits votes, and 0.99 or 1000.001 alone is
    // enough to stop it.
    for (Case c : {Case{1.0f, 1000.0f, true}, Case{0.99f, 0.0f, false}, Case{1.0f, 1000.001f, false},
                   Case{2.0f, -1.0f, true}}) {
        RegressionForest forest = forestOf({singleLeafTree(makeLeaf(c.probability, {}, c.variance), 5)});
        EXPECT_EQ(voteAll(forest, flatCloud(6, 6, 900.0f)).size(), c.votes ? 1u : 0u)
            << c.probability << " " << c.variance;
    }
}

TEST(PatchVoting, PatchNeedsValidCentreAndMoreThanATenthForeground) {
    // 10x10 patch on an 11x11 cloud: one patch at (0, 0), centre (5, 5), minValidPixels 10.
    RegressionForest forest = forestOf({singleLeafTree(makeLeaf(1.0f, {}, 0.0f), 10)});
    struct Case {
        const char* name;
        int foreground;  // pixels of the patch with Z = 900 (the rest Z = 5, valid but not foreground)
        bool centreValid;
        size_t votes;
    };
    // A tenth of the 100 pixels is 10, so 10 fail and 11 pass. InvalidCentre starts with the whole
    // patch in the foreground, which leaves the centre as the one reason for no vote.
    for (Case c : {Case{"TenForeground", 10, true, 0}, Case{"ElevenForeground", 11, true, 1},
                   Case{"InvalidCentre", 100, false, 0}}) {
        cv::Mat cloud = flatCloud(11, 11, 5.0f);
        int placed = 0;
        // Filling starts at the top row, so with 10 or 11 pixels the centre keeps Z = 5: it must
        // be valid but need not be foreground.
        for (int r = 0; r < 10 && placed < c.foreground; ++r)
            for (int col = 0; col < 10 && placed < c.foreground; ++col, ++placed)
                cloud.at<cv::Vec3f>(r, col)[2] = 900.0f;
        if (!c.centreValid) cloud.at<cv::Vec3f>(5, 5) = cv::Vec3f(0, 0, 0);
        EXPECT_EQ(voteAll(forest, cloud).size(), c.votes) << c.name;
    }
}

TEST(PatchVoting, EightyPixelPatchNeedsMoreThan640Foreground) {
    RegressionForest forest = forestOf({singleLeafTree(makeLeaf(1.0f, {}, 0.0f), 80)});
    for (auto [foreground, expected] : {std::pair{640, 0u}, std::pair{641, 1u}}) {
        cv::Mat cloud = flatCloud(81, 81, 5.0f);
        // A tenth of 80 * 80 is 640. Wrapping at 80, not at the cloud's 81 columns, keeps every
        // foreground pixel inside the single patch.
        for (int i = 0; i < foreground; ++i) cloud.at<cv::Vec3f>(i / 80, i % 80)[2] = 900.0f;
        EXPECT_EQ(voteAll(forest, cloud).size(), expected) << foreground;
    }
}

TEST(PatchVoting, TreesVoteInForestOrderWithinAPatchAndPatchesInRasterOrder) {
    RegressionForest forest = forestOf({singleLeafTree(makeLeaf(1.0f, {0, 0, 0, 1}, 0.0f), 5),
                                        singleLeafTree(makeLeaf(1.0f, {0, 0, 0, 2}, 0.0f), 5)});
    // 7x8 cloud, 5x5 patch, stride 1: rows y = 0, 1 and columns x = 0, 1, 2.
    std::vector<Vote> votes = voteAll(forest, flatCloud(7, 8, 900.0f));
    ASSERT_EQ(votes.size(), 12u);
    // Two votes per patch: i = 7 is patch 3 and the second tree, so the column is 3 % 3 + 2 = 2
    // and the row 3 / 3 + 2 = 3.
    for (size_t i = 0; i < votes.size(); ++i) {
        const size_t patch = i / 2;
        EXPECT_EQ(votes[i].pose[3], float(i % 2 + 1));
        EXPECT_EQ(votes[i].pose[0], float(patch % 3 + 2)) << i;  // centre column x + 2
        EXPECT_EQ(votes[i].pose[1], float(patch / 3 + 2)) << i;  // centre row y + 2
    }
}

TEST(PatchVoting, ParallelRowsMergeInSerialOrder) {
    RegressionForest forest = forestOf({singleLeafTree(makeLeaf(1.0f, {1, 2, 3, 4, 5, 6}, 0.0f), 5),
                                        singleLeafTree(makeLeaf(1.0f, {-1, -2, -3, 0, 0, 0}, 0.0f), 5)});
    cv::Mat cloud = flatCloud(60, 50, 900.0f);
    FeatureChannels fc;
    buildFeatureChannels(cloud, 5, 5, fc);
    const PatchGrid grid{fc.searchWindow, 5, 5, 2};
    const PackedForest packed(forest);
    std::vector<Vote> serial, parallel;
    WorkerArena workers(1);
    VotingScratch scratch;
    votePatches(packed, {cloud, fc.joint}, grid, 1000.0f, 1.0f, workers, scratch, serial);
    // The same scratch and arena, resized, from run to run.
    for (int threads : {0, 2, 7, 1}) {
        // The blank first vote shifts the results by one, hence the i + 1 below.
        parallel.assign(1, Vote{});  // appended after what is already there
        workers.resize(threads);
        votePatches(packed, {cloud, fc.joint}, grid, 1000.0f, 1.0f, workers, scratch, parallel);
        ASSERT_EQ(parallel.size(), serial.size() + 1);
        for (size_t i = 0; i < serial.size(); ++i) {
            EXPECT_EQ(parallel[i + 1].pose, serial[i].pose);
            // Both leaves have variance 0, so comparing addresses, not values, shows that the vote
            // came from the same tree.
            EXPECT_EQ(parallel[i + 1].leafVariance, serial[i].leafVariance);
        }
    }
}

}  // namespace
