#include "forest/packed_forest.h"

namespace {

// The four-entry sum of rectangleSum, over both interleaved integrals at once.
inline void rectangleSums(const SumCount* topLeft, int w, int h, int step, double& sum, double& count) {
    const SumCount* bottomLeft = topLeft + static_cast<ptrdiff_t>(h) * step;
    const SumCount &a = topLeft[0], &b = bottomLeft[w], &c = bottomLeft[0], &d = topLeft[w];
    sum = a.sum + b.sum - c.sum - d.sum;
    count = a.count + b.count - c.count - d.count;
}

inline double rectangleMean(const SumCount* topLeft, int w, int h, int step) {
    double sum, count;
    rectangleSums(topLeft, w, h, step, sum, count);
    const double divisor = count > 1.0 ? count : 1.0;
    return sum / divisor;
}

}  // namespace

PackedForest::PackedForest(const RegressionForest& forest) {
    for (const auto& tree : forest.trees) {
        treeStart_.push_back(nodes_.size());
        leafStart_.push_back(leaves_.size());
        for (const TreeNode& n : tree->nodes)
            nodes_.push_back({n.leafIndex, n.x1, n.y1, n.w1, n.h1, n.x2, n.y2, n.w2, n.h2,
                              static_cast<double>(n.threshold)});
        for (const TreeLeaf& leaf : tree->leaves) {
            PackedLeaf p{leaf.foregroundProbability, leaf.variance, {}, &leaf};
            for (int k = 0; k < 6; ++k) p.mean[k] = leaf.mean.at<float>(k);
            leaves_.push_back(p);
        }
    }
}

void PackedForest::collectLeaves(const JointIntegral& integral, int x, int y, const PackedLeaf** leaves) const {
    const int step = integral.step;
    const SumCount* corner = integral.at(y, x);
    for (size_t t = 0; t < treeStart_.size(); ++t) {
        const PackedNode* tree = nodes_.data() + treeStart_[t];
        size_t i = 0;
        while (tree[i].leafIndex == -1) {
            const PackedNode& n = tree[i];
            const double m1 = rectangleMean(corner + static_cast<ptrdiff_t>(n.y1) * step + n.x1, n.w1, n.h1, step);
            const double m2 = rectangleMean(corner + static_cast<ptrdiff_t>(n.y2) * step + n.x2, n.w2, n.h2, step);
            i = m1 - m2 >= n.threshold ? 2 * i + 2 : 2 * i + 1;
        }
        leaves[t] = &leaves_[leafStart_[t] + static_cast<size_t>(tree[i].leafIndex)];
    }
}
