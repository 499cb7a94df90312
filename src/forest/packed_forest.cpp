/*
 * Flattens a forest's trees into contiguous node and leaf arrays and descends them for many
 * patches at once. Links are relative to their tree's first node, so a descent adds the tree's
 * start once and then follows links. At each split the means of two rectangles are read from the
 * joint integral and their difference is compared with the threshold. A row call picks the
 * integral's storage form once, outside its loops.
 */
#include "forest/packed_forest.h"

#include <algorithm>

#include "core/depth_rules.h"

namespace {

// The cell type picks the rectangleSums overload; both hand over doubles, so the mean is computed
// alike for either form.
template <class Cell>
inline double rectangleMean(const Cell* topLeft, int w, int h, int step) {
    double sum, count;
    rectangleSums(topLeft, w, h, step, sum, count);
    return rectangleMeanOf(sum, count);
}

}  // namespace

PackedForest::PackedForest(const RegressionForest& forest) {
    auto small = [](int32_t v) { return static_cast<int16_t>(v); };
    for (const auto& tree : forest.trees) {
        treeStart_.push_back(nodes_.size());
        leafStart_.push_back(leaves_.size());
        // Breadth first from the root: heap indices in the order their packed nodes are laid out.
        std::vector<size_t> heap{0};
        // The vector serves as the queue and grows inside the loop, so it is read by index. If the
        // root and its first child both split, the root links to 1 and that child to 3.
        for (size_t k = 0; k < heap.size(); ++k) {
            const TreeNode& n = tree->nodes[heap[k]];
            // ~leafIndex is negative for a leaf, 0 giving -1 and 5 giving -6, which is what
            // isLeaf() tests. A split's value is replaced below by its first child's index, at
            // least 1.
            PackedNode p{small(n.x1), small(n.y1), small(n.w1), small(n.h1), small(n.x2), small(n.y2),
                         small(n.w2), small(n.h2), ~n.leafIndex, n.threshold};
            if (n.leafIndex == -1) {
                p.link = static_cast<int32_t>(heap.size());
                heap.push_back(2 * heap[k] + 1);
                heap.push_back(2 * heap[k] + 2);
            }
            nodes_.push_back(p);
        }
        for (const TreeLeaf& leaf : tree->leaves) {
            PackedLeaf p{leaf.foregroundProbability, leaf.variance, {}, &leaf};
            for (int k = 0; k < 6; ++k) p.mean[k] = leaf.mean.at<float>(k);
            leaves_.push_back(p);
        }
    }
}

template <class Cell>
const PackedLeaf* PackedForest::descend(size_t tree, const Cell* corner, int step) const {
    const PackedNode* nodes = nodes_.data() + treeStart_[tree];
    size_t i = 0;
    while (!nodes[i].isLeaf()) {
        const PackedNode& n = nodes[i];
        const double m1 = rectangleMean(corner + static_cast<ptrdiff_t>(n.y1) * step + n.x1, n.w1, n.h1, step);
        const double m2 = rectangleMean(corner + static_cast<ptrdiff_t>(n.y2) * step + n.x2, n.w2, n.h2, step);
        i = static_cast<size_t>(n.link) + (m1 - m2 >= static_cast<double>(n.threshold) ? 1 : 0);
    }
    return &leaves_[leafStart_[tree] + static_cast<size_t>(~nodes[i].link)];
}

void PackedForest::collectLeaves(const JointIntegral& integral, int x, int y, const PackedLeaf** leaves) const {
    for (size_t t = 0; t < treeStart_.size(); ++t)
        leaves[t] = integral.whole ? descend(t, integral.at<WholeSumCount>(y, x), integral.step)
                                   : descend(t, integral.at<SumCount>(y, x), integral.step);
}

void PackedForest::collectRowLeaves(const JointIntegral& integral, const int* xs, size_t count, int y,
                                    const PackedLeaf** leaves, size_t firstTree, size_t endTree) const {
    if (integral.whole)
        descendRow<WholeSumCount>(integral, xs, count, y, leaves, firstTree, endTree);
    else
        descendRow<SumCount>(integral, xs, count, y, leaves, firstTree, endTree);
}

template <class Cell>
void PackedForest::descendRow(const JointIntegral& integral, const int* xs, size_t count, int y,
                              const PackedLeaf** leaves, size_t firstTree, size_t endTree) const {
    // Eight patches descend a tree together: their node and corner reads are independent, so
    // the processor overlaps their cache misses instead of waiting for each in turn.
    constexpr size_t group = 8;
    const size_t trees = treeStart_.size();
    const int step = integral.step;
    const Cell* rowStart = integral.at<Cell>(y, integral.originX);
    for (size_t t = firstTree; t < endTree; ++t) {
        const PackedNode* nodes = nodes_.data() + treeStart_[t];
        for (size_t first = 0; first < count; first += group) {
            const size_t members = std::min(group, count - first);
            const Cell* corners[group];
            size_t at[group];
            for (size_t g = 0; g < members; ++g) {
                // Patch columns count from the image's left edge, the row pointer from originX:
                // with originX 40, patch column 52 starts at entry 12.
                corners[g] = rowStart + (xs[first + g] - integral.originX);
                at[g] = 0;
            }
            size_t descending = members;
            // Each pass moves the patches still at a split down one level; those at a leaf stay
            // put. The loop ends after a pass that finds no split, one more than the depth of the
            // group's deepest leaf.
            while (descending > 0) {
                descending = 0;
                for (size_t g = 0; g < members; ++g) {
                    const PackedNode& n = nodes[at[g]];
                    if (n.isLeaf()) continue;
                    ++descending;
                    // The two children are next to each other: fetch them while this split is tested.
                    __builtin_prefetch(&nodes[n.link]);
                    __builtin_prefetch(&nodes[n.link + 1]);
                    const Cell* corner = corners[g];
                    const ptrdiff_t at1 = static_cast<ptrdiff_t>(n.y1) * step + n.x1;
                    const ptrdiff_t at2 = static_cast<ptrdiff_t>(n.y2) * step + n.x2;
                    const double m1 = rectangleMean(corner + at1, n.w1, n.h1, step);
                    const double m2 = rectangleMean(corner + at2, n.w2, n.h2, step);
                    // A difference equal to the threshold goes to the second child: means 850 and
                    // 800 with threshold 50 and link 3 lead to node 4.
                    at[g] = static_cast<size_t>(n.link) + (m1 - m2 >= static_cast<double>(n.threshold) ? 1 : 0);
                }
            }
            // The stride is the whole forest's tree count even for a range of trees, so calls with
            // separate ranges can fill one array. With 5 trees, patch 9 and tree 2 land at 47.
            for (size_t g = 0; g < members; ++g)
                leaves[(first + g) * trees + t] = &leaves_[leafStart_[t] + static_cast<size_t>(~nodes[at[g]].link)];
        }
    }
}
