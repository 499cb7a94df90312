/*
 * Checks the literal tree descent on images small enough to work out by hand. integralsOf turns a
 * depth image into the two integral images that the rectangle functions and the descent read. The
 * tests build up from one rectangle's mean, through single splits and a two-level walk, to one
 * leaf per tree of a forest. Leaves are compared by address, so equal contents in a wrong leaf
 * would not pass.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "forest/tree_descent.h"
#include "forest/tree_files.h"

namespace {

// Integral images of a small depth image; the mask counts pixels with Z > 10.
struct Integrals {
    std::vector<cv::Mat> channels;
    cv::Mat mask;
};

Integrals integralsOf(const cv::Mat& depth) {
    Integrals in;
    // The comparison yields 0 or 255, and the division makes it 0 or 1, so that a rectangle's sum
    // over the mask is a pixel count.
    cv::Mat sum, mask = cv::Mat(depth > 10.0f) / 255;
    cv::integral(depth, sum, CV_64F);
    cv::Mat maskF;
    mask.convertTo(maskF, CV_32F);
    cv::integral(maskF, in.mask, CV_64F);
    in.channels = {sum};
    return in;
}

TEST(RectangleMean, DividesByForegroundCountOfAtLeastOne) {
    // Row 0: 450 450 5 5; row 1: 0 0 7 450.
    cv::Mat depth = (cv::Mat_<float>(2, 4) << 450, 450, 5, 5, 0, 0, 7, 450);
    Integrals in = integralsOf(depth);
    struct Case {
        PatchRect r;
        double count;
        double mean;
    };
    // Small depths enter the sum but not the count. The whole image sums to 1367 with three
    // foreground pixels, so its mean is 1367 / 3.
    for (Case c : {Case{{0, 0, 2, 1}, 2, 450},         // two foreground pixels
                   Case{{2, 0, 2, 2}, 1, 5 + 5 + 7 + 450},  // one: divide by 1
                   Case{{2, 0, 2, 1}, 0, 10},          // 0 < Z <= 10 only: count 0, plain sum
                   Case{{0, 1, 2, 1}, 0, 0},
                   Case{{0, 0, 4, 2}, 3, (900 + 10 + 7 + 450) / 3.0}}) {
        EXPECT_EQ(rectangleSum(in.mask, c.r), c.count);
        EXPECT_DOUBLE_EQ(rectangleMean(in.channels[0], in.mask, c.r), c.mean);
    }
}

TEST(DescendTree, RootLeafNeedsNoTest) {
    RegressionTree t = singleLeafTree(makeLeaf(0.5f, {9}, 1.0f));
    Integrals in = integralsOf(cv::Mat::zeros(4, 4, CV_32F));
    EXPECT_EQ(&descendTree(t, in.channels, in.mask, {0, 0, 4, 4}), &t.leaves[0]);
}

TEST(DescendTree, DifferenceAtOrAboveThresholdGoesRight) {
    // Rectangle 1: two pixels of 450 (mean 450); rectangle 2: zeros (mean 0). Difference 450.
    cv::Mat depth = cv::Mat::zeros(6, 6, CV_32F);
    depth.at<float>(2, 3) = depth.at<float>(2, 4) = 450;
    Integrals in = integralsOf(depth);
    struct Case {
        int threshold;
        int leaf;
    };
    // The difference is 450: 450 >= 450 goes right to leaf 1, 450 < 451 goes left to leaf 0.
    for (Case c : {Case{450, 1}, Case{451, 0}, Case{-1000, 1}}) {
        TreeNode root;
        root.x1 = 2, root.y1 = 1, root.w1 = 2, root.h1 = 1;  // patch at (1, 1): pixels (3,2), (4,2)
        root.x2 = 0, root.y2 = 0, root.w2 = 2, root.h2 = 2;
        root.threshold = c.threshold;
        RegressionTree t = oneSplitTree(root, 4);
        EXPECT_EQ(&descendTree(t, in.channels, in.mask, {1, 1, 4, 4}), &t.leaves[c.leaf]) << c.threshold;
    }
}

TEST(DescendTree, NegativeThresholdsCompareAsNumbers) {
    // Rectangle 1 all zero, rectangle 2 one pixel of 5 (count 0, mean 5): difference -5.
    cv::Mat depth = cv::Mat::zeros(4, 4, CV_32F);
    depth.at<float>(3, 3) = 5;
    Integrals in = integralsOf(depth);
    // With a difference of -5, the thresholds -5 and -6 send the patch right and -4 sends it left.
    // Comparing magnitudes would get -4 and -6 wrong.
    for (auto [threshold, leaf] : {std::pair{-5, 1}, std::pair{-4, 0}, std::pair{-6, 1}}) {
        TreeNode root;
        root.w1 = root.h1 = 1;
        root.x2 = root.y2 = 3;
        root.w2 = root.h2 = 1;
        root.threshold = threshold;
        RegressionTree t = oneSplitTree(root);
        EXPECT_EQ(&descendTree(t, in.channels, in.mask, {0, 0, 4, 4}), &t.leaves[leaf]) << threshold;
    }
}

TEST(DescendTree, WalksSeveralLevelsInHeapOrder) {
    // Depth 2: root goes right (0 >= 0), node 2 goes left (0 < 1), ending at node 5.
    RegressionTree t;
    t.depth = 2;
    t.nodeCount = 7;
    t.patchWidth = t.patchHeight = 2;
    t.nodes.resize(7);
    // Both rectangles are the same pixel, so the difference is 0 whatever the image holds, and the
    // threshold in the last field alone picks the side.
    t.nodes[0] = {-1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0};
    t.nodes[2] = {-1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1};
    t.nodes[1].leafIndex = 0;
    // Children of node i are 2i + 1 and 2i + 2, so the path is 0, 2, 5. Node 5 holds leaf 3, and
    // each other end node holds a different leaf, so a wrong turn is noticed.
    for (int i = 3; i < 7; ++i) t.nodes[i].leafIndex = i - 2;
    for (int i = 0; i < 5; ++i) t.leaves.push_back(makeLeaf(1, {static_cast<float>(i)}, 0));
    t.leafCount = 5;
    Integrals in = integralsOf(cv::Mat::ones(2, 2, CV_32F) * 100);
    EXPECT_EQ(&descendTree(t, in.channels, in.mask, {0, 0, 2, 2}), &t.leaves[3]);
}

TEST(CollectLeaves, OneLeafPerTreeInForestOrder) {
    RegressionForest forest(3);
    for (int i = 0; i < 3; ++i)
        forest.trees[i] = std::make_unique<RegressionTree>(singleLeafTree(makeLeaf(1, {static_cast<float>(i)}, 0)));
    Integrals in = integralsOf(cv::Mat::zeros(4, 4, CV_32F));
    std::vector<const TreeLeaf*> leaves = collectLeaves(forest, in.channels, in.mask, {0, 0, 4, 4});
    // The size must hold before the loop below indexes the result.
    ASSERT_EQ(leaves.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(leaves[i], &forest.trees[i]->leaves[0]);
}

}  // namespace
