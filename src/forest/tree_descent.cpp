/*
 * Sends a patch from the root of each tree to one leaf by comparing the mean channel values of two
 * rectangles at the split nodes. Integral images make a rectangle sum four reads, whatever its
 * size. Indices are used untested here, so the tree has to meet the conditions of validateTree and
 * the patch has to lie inside the image.
 */
#include "forest/tree_descent.h"

#include "core/depth_rules.h"

double rectangleSum(const cv::Mat& integral, const PatchRect& r) {
    // Rows y and y + height bound the rectangle: y = 2 with height 3 reads rows 2 and 5 and covers
    // pixel rows 2 to 4.
    const double* top = integral.ptr<double>(r.y);
    const double* bottom = integral.ptr<double>(r.y + r.height);
    return top[r.x] + bottom[r.x + r.width] - bottom[r.x] - top[r.x + r.width];
}

double rectangleMean(const cv::Mat& channelIntegral, const cv::Mat& maskIntegral, const PatchRect& r) {
    const double count = rectangleSum(maskIntegral, r);
    const double sum = rectangleSum(channelIntegral, r);
    return rectangleMeanOf(sum, count);
}

const TreeLeaf& descendTree(const RegressionTree& tree, const std::vector<cv::Mat>& featureChannels,
                            const cv::Mat& maskIntegral, const PatchRect& patch) {
    size_t i = 0;
    while (tree.nodes[i].leafIndex == -1) {
        const TreeNode& n = tree.nodes[i];
        const cv::Mat& channel = featureChannels[static_cast<size_t>(n.channel)];
        const double m1 = rectangleMean(channel, maskIntegral, {patch.x + n.x1, patch.y + n.y1, n.w1, n.h1});
        const double m2 = rectangleMean(channel, maskIntegral, {patch.x + n.x2, patch.y + n.y2, n.w2, n.h2});
        const double difference = m1 - m2;
        // Children of node i sit at 2i + 1 and 2i + 2. From node 2, a difference equal to the
        // threshold goes to node 6, a smaller one to node 5.
        i = difference >= static_cast<double>(n.threshold) ? 2 * i + 2 : 2 * i + 1;
    }
    return tree.leaves[static_cast<size_t>(tree.nodes[i].leafIndex)];
}

std::vector<const TreeLeaf*> collectLeaves(const RegressionForest& forest, const std::vector<cv::Mat>& featureChannels,
                                           const cv::Mat& maskIntegral, const PatchRect& patch) {
    std::vector<const TreeLeaf*> leaves;
    leaves.reserve(forest.trees.size());
    // The pointers refer to leaves owned by the forest, so they hold only while its trees stay
    // alive and unchanged.
    for (const auto& tree : forest.trees) leaves.push_back(&descendTree(*tree, featureChannels, maskIntegral, patch));
    return leaves;
}
