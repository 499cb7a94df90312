// The tree file loader on arbitrary bytes; an accepted tree is then descended.
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "core/depth_rules.h"
#include "forest/regression_tree.h"
#include "forest/tree_descent.h"
#include "fuzz_entries.h"
#include "fuzz_support.h"

namespace {

// Sends a patch at the corner of an image of exactly the patch's size down the tree, so
// that any rectangle the loader let through outside the patch reads outside the images.
void descendOnPatchSizedImage(const RegressionTree& tree, const uint8_t* data, size_t size) {
    cv::Mat depth(tree.patchHeight, tree.patchWidth, CV_32FC1);
    for (int i = 0; i < depth.rows * depth.cols; ++i)
        depth.at<float>(i) = size == 0 ? 0.0f : static_cast<float>(data[i % size]) * 8.0f;
    cv::Mat mask, depthIntegral, maskIntegral;
    cv::threshold(depth, mask, foregroundMinDepth, 1.0, cv::THRESH_BINARY);
    cv::integral(depth, depthIntegral, CV_64F);
    cv::integral(mask, maskIntegral, CV_64F);
    const TreeLeaf& leaf = descendTree(tree, {depthIntegral}, maskIntegral, {0, 0, tree.patchWidth, tree.patchHeight});
    FUZZ_CHECK(&leaf >= tree.leaves.data() && &leaf < tree.leaves.data() + tree.leaves.size());
    FUZZ_CHECK(std::isfinite(leaf.foregroundProbability) && std::isfinite(leaf.variance));
}

}  // namespace

FuzzOutcome fuzzTreeFile(const uint8_t* data, size_t size) {
    RegressionTree tree;
    if (!loadTree(scratchFile(data, size).c_str(), tree)) {
        FUZZ_CHECK(tree.nodes.empty() && tree.leaves.empty());
        return FuzzOutcome::Refused;
    }
    FUZZ_CHECK(tree.depth >= 0 && tree.depth <= maxTreeDepth);
    FUZZ_CHECK(tree.nodes.size() == (size_t{1} << (tree.depth + 1)) - 1);
    FUZZ_CHECK(static_cast<int64_t>(tree.nodes.size()) == tree.nodeCount);
    FUZZ_CHECK(static_cast<int64_t>(tree.leaves.size()) == tree.leafCount);
    FUZZ_CHECK(tree.patchWidth >= 1 && tree.patchHeight >= 1);
    for (const TreeLeaf& leaf : tree.leaves) FUZZ_CHECK(leaf.mean.rows == 6 && leaf.mean.cols == 1);
    descendOnPatchSizedImage(tree, data, size);
    return FuzzOutcome::Accepted;
}
