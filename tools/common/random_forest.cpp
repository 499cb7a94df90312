/*
 * Builds complete binary trees with random split tests and random leaf values, and saves them as
 * numbered tree files. One generator, seeded once per forest, runs through all the trees, so a
 * tree depends on every draw made for the trees before it. Within a tree the split nodes are drawn
 * first, in index order, and the leaves after them. Adding, removing or reordering a draw
 * therefore changes everything that follows it for the same seed.
 */
#include "common/random_forest.h"

#include "common/tree_writer.h"
#include "forest/regression_forest.h"

namespace {

// A rectangle inside the patch, at most half the patch wide and high.
void randomRectangle(std::mt19937& rng, int patchSize, int32_t& x, int32_t& y, int32_t& w, int32_t& h) {
    // The sides are drawn before the corner because they limit it: in a 40 pixel patch a side is 1
    // to 20, and a width of 20 leaves x in 0 to 20, so the rectangle ends at 40 at most. The lower
    // bound of 1 keeps the range valid for a patch of one pixel.
    std::uniform_int_distribution<int> size(1, std::max(1, patchSize / 2));
    w = size(rng);
    h = size(rng);
    x = std::uniform_int_distribution<int>(0, patchSize - w)(rng);
    y = std::uniform_int_distribution<int>(0, patchSize - h)(rng);
}

}  // namespace

RandomTreeShape smallTreeShape(int depth, float maxOffset) {
    RandomTreeShape shape;
    shape.depth = depth;
    shape.patchSize = 40;
    shape.maxOffset = maxOffset;
    return shape;
}

RegressionTree randomTree(std::mt19937& rng, const RandomTreeShape& shape) {
    RegressionTree tree;
    tree.depth = shape.depth;
    tree.patchWidth = shape.patchSize;
    tree.patchHeight = shape.patchSize;
    tree.nodeCount = (1 << (shape.depth + 1)) - 1;
    tree.leafCount = 1 << shape.depth;
    tree.nodes.resize(static_cast<size_t>(tree.nodeCount));
    // Leaves take the last level: depth 3 gives 15 nodes and 8 leaves, so nodes 7 to 14 map to
    // leaves 0 to 7.
    const int firstLeafNode = tree.leafCount - 1;
    std::uniform_int_distribution<int> threshold(-shape.maxThreshold, shape.maxThreshold);
    for (int i = 0; i < tree.nodeCount; ++i) {
        TreeNode& n = tree.nodes[static_cast<size_t>(i)];
        if (i >= firstLeafNode) {
            n.leafIndex = i - firstLeafNode;
            continue;
        }
        randomRectangle(rng, shape.patchSize, n.x1, n.y1, n.w1, n.h1);
        randomRectangle(rng, shape.patchSize, n.x2, n.y2, n.w2, n.h2);
        n.threshold = threshold(rng);
    }
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> offset(-shape.maxOffset, shape.maxOffset);
    std::uniform_real_distribution<float> angle(-shape.maxAngle, shape.maxAngle);
    tree.leaves.resize(static_cast<size_t>(tree.leafCount));
    for (TreeLeaf& leaf : tree.leaves) {
        // The second draw happens only for a leaf that does not vote, and its factor keeps that
        // probability below 1.
        leaf.foregroundProbability = unit(rng) < shape.votingLeafShare ? 1.0f : unit(rng) * 0.99f;
        leaf.mean = cv::Mat::zeros(6, 1, CV_32FC1);
        for (int k = 0; k < 3; ++k) leaf.mean.at<float>(k) = offset(rng);
        for (int k = 3; k < 6; ++k) leaf.mean.at<float>(k) = angle(rng);
        leaf.variance = unit(rng) * shape.maxVariance;
    }
    return tree;
}

bool writeRandomForest(const std::string& prefix, int count, uint32_t seed, const RandomTreeShape& shape,
                       std::string& error) {
    std::mt19937 rng(seed);
    for (int i = 0; i < count; ++i) {
        std::string name;
        if (!treeFileName(prefix.c_str(), i, name)) {
            error = prefix + ": prefix too long";
            return false;
        }
        if (!writeTreeFile(name, randomTree(rng, shape), error)) return false;
    }
    return true;
}
