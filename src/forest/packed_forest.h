#pragma once
// The trees of a loaded forest in contiguous arrays laid out for descent. Descending here
// performs the same double-precision operations in the same order as descendTree, so every
// patch reaches the same leaf. Only the nodes a descent can reach are kept, level by level,
// with the two children of a split next to each other: the nodes of a depth-15 tree take about
// a megabyte instead of its 4 MB heap array, and its upper levels stay in cache.

#include <cstdint>
#include <vector>

#include "forest/joint_integral.h"
#include "forest/regression_forest.h"

// 24 bytes: rectangles fit in 16 bits since they lie inside a patch of at most maxPatchSize.
struct PackedNode {
    int16_t x1, y1, w1, h1;
    int16_t x2, y2, w2, h2;
    int32_t link;  // split: index of the first child (the second follows it); leaf: ~leafIndex
    int32_t threshold;

    bool isLeaf() const { return link < 0; }
};

// A leaf's vote data next to each other, and the leaf it came from (votes refer to it).
struct PackedLeaf {
    float foregroundProbability;
    float variance;
    float mean[6];
    const TreeLeaf* origin;
};

class PackedForest {
public:
    // The forest must be loaded and validated; it must outlive this object.
    explicit PackedForest(const RegressionForest& forest);

    size_t treeCount() const { return treeStart_.size(); }

    // The leaves the trees reach for `count` patches of one row (top-left corners (xs[p], y)):
    // leaves[p * treeCount() + t] is tree t's leaf for patch p. One tree descends all patches
    // before the next, so its upper nodes and the row's integral band stay in cache; patches
    // descend it in groups.
    // Only trees firstTree .. endTree - 1 when given; the other entries are left as they are.
    void collectRowLeaves(const JointIntegral& integral, const int* xs, size_t count, int y,
                          const PackedLeaf** leaves) const {
        collectRowLeaves(integral, xs, count, y, leaves, 0, treeCount());
    }
    void collectRowLeaves(const JointIntegral& integral, const int* xs, size_t count, int y, const PackedLeaf** leaves,
                          size_t firstTree, size_t endTree) const;

private:
    template <class Cell>
    void descendRow(const JointIntegral& integral, const int* xs, size_t count, int y, const PackedLeaf** leaves,
                    size_t firstTree, size_t endTree) const;

    std::vector<PackedNode> nodes_;        // every tree's reachable nodes, root first, one tree after the other
    std::vector<PackedLeaf> leaves_;
    std::vector<size_t> treeStart_;        // first node of each tree
    std::vector<size_t> leafStart_;        // first leaf of each tree
};
