/*
 * Walks a tree from its root through the nodes a descent can reach and stops at the first fault.
 * Indices still to visit wait on an explicit stack; end nodes have their leaf tested by
 * leafFinite, split nodes their rectangles by rectangleInside. Nodes and leaves that no path
 * reaches stay unchecked. descendTree relies on these conditions, because it indexes without
 * testing.
 */
#include "forest/tree_validation.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

bool rectangleInside(int32_t x, int32_t y, int32_t w, int32_t h, int32_t patchWidth, int32_t patchHeight) {
    // Adding in 64 bits avoids overflow: x = 2147483647 with w = 1 fails instead of wrapping to a
    // negative number. A rectangle may touch the patch's far edge or be empty.
    return x >= 0 && y >= 0 && w >= 0 && h >= 0 && int64_t{x} + w <= patchWidth && int64_t{y} + h <= patchHeight;
}

bool leafFinite(const TreeLeaf& leaf) {
    if (!std::isfinite(leaf.foregroundProbability) || !std::isfinite(leaf.variance)) return false;
    // Shape and type come before the loop, because at<float>(k) presumes six floats.
    if (leaf.mean.rows * leaf.mean.cols != 6 || leaf.mean.type() != CV_32FC1) return false;
    for (int k = 0; k < 6; ++k)
        if (!std::isfinite(leaf.mean.at<float>(k))) return false;
    return true;
}

}  // namespace

bool validateTree(const RegressionTree& tree, std::string& fault) {
    const int64_t nodeCount = static_cast<int64_t>(tree.nodes.size());
    if (nodeCount == 0) {
        fault = "the tree has no nodes";
        return false;
    }
    std::vector<int64_t> pending{0};
    while (!pending.empty()) {
        const int64_t i = pending.back();
        pending.pop_back();
        const TreeNode& n = tree.nodes[static_cast<size_t>(i)];
        const std::string name = "node " + std::to_string(i);
        if (n.leafIndex != -1) {
            // Any value but -1 marks an end node, so a -2 arrives here and is refused.
            if (n.leafIndex < 0 || n.leafIndex >= static_cast<int64_t>(tree.leaves.size())) {
                fault = name + ": leaf index " + std::to_string(n.leafIndex) + " is outside 0.." +
                        std::to_string(static_cast<int64_t>(tree.leaves.size()) - 1);
                return false;
            }
            if (!leafFinite(tree.leaves[static_cast<size_t>(n.leafIndex)])) {
                fault = name + ": leaf " + std::to_string(n.leafIndex) + " holds a value that is not finite";
                return false;
            }
            continue;
        }
        if (n.channel != 0) {
            fault = name + ": channel " + std::to_string(n.channel) + " does not exist (only channel 0)";
            return false;
        }
        if (!rectangleInside(n.x1, n.y1, n.w1, n.h1, tree.patchWidth, tree.patchHeight) ||
            !rectangleInside(n.x2, n.y2, n.w2, n.h2, tree.patchWidth, tree.patchHeight)) {
            fault = name + ": a rectangle lies outside the " + std::to_string(tree.patchWidth) + "x" +
                    std::to_string(tree.patchHeight) + " patch";
            return false;
        }
        // The right child has the higher index, so testing it covers both. With 7 nodes, node 2
        // has children 5 and 6, while node 3 would need 8 and fails.
        if (2 * i + 2 >= nodeCount) {
            fault = name + ": split node without children in the node array";
            return false;
        }
        // Pushing the right child first makes the left subtree come off the stack first. Children
        // have higher indices than their parent, so the walk ends.
        pending.push_back(2 * i + 2);
        pending.push_back(2 * i + 1);
    }
    return true;
}
