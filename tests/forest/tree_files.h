#pragma once
// Small hand-built trees and temporary tree files for the forest and estimator tests.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/tree_writer.h"
#include "forest/regression_tree.h"
#include "support/temp_dir.h"

inline TreeLeaf makeLeaf(float probability, std::initializer_list<float> mean, float variance) {
    TreeLeaf leaf;
    leaf.foregroundProbability = probability;
    leaf.mean = cv::Mat::zeros(6, 1, CV_32FC1);
    int k = 0;
    for (float v : mean) leaf.mean.at<float>(k++) = v;
    leaf.variance = variance;
    return leaf;
}

// A tree of depth 0: the root is leaf 0.
inline RegressionTree singleLeafTree(const TreeLeaf& leaf, int patchSize = 4) {
    RegressionTree t;
    t.depth = 0;
    t.nodeCount = 1;
    t.patchWidth = t.patchHeight = patchSize;
    t.nodes.resize(1);
    t.nodes[0].leafIndex = 0;
    t.leaves = {leaf};
    t.leafCount = 1;
    return t;
}

// A tree of depth 1 whose root tests `root` and sends the patch to leaf 0 (left) or 1 (right).
inline RegressionTree oneSplitTree(const TreeNode& root, int patchSize = 4) {
    RegressionTree t;
    t.depth = 1;
    t.nodeCount = 3;
    t.patchWidth = t.patchHeight = patchSize;
    t.nodes.resize(3);
    t.nodes[0] = root;
    t.nodes[0].leafIndex = -1;
    t.nodes[1].leafIndex = 0;
    t.nodes[2].leafIndex = 1;
    t.leaves = {makeLeaf(1.0f, {1, 0, 0, 0, 0, 0}, 0.0f), makeLeaf(1.0f, {2, 0, 0, 0, 0, 0}, 0.0f)};
    t.leafCount = 2;
    return t;
}

inline void setWord(std::vector<char>& bytes, size_t offset, uint32_t word) {
    ASSERT_LE(offset + 4, bytes.size());
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((word >> (8 * i)) & 0xff);
}
inline void setInt(std::vector<char>& bytes, size_t offset, int32_t value) {
    setWord(bytes, offset, static_cast<uint32_t>(value));
}
inline void setFloat(std::vector<char>& bytes, size_t offset, float value) {
    uint32_t w;
    std::memcpy(&w, &value, 4);
    setWord(bytes, offset, w);
}

// Byte offset of field `field` (0 = leafIndex .. 10 = threshold) of node `node`.
inline size_t nodeFieldOffset(size_t node, size_t field) { return 20 + 52 * node + 8 + 4 * field; }
// Byte offset of a leaf's word: 1 = probability, 2..7 = mean, 8 = variance.
inline size_t leafWordOffset(size_t nodeCount, size_t leaf, size_t word) { return 20 + 52 * nodeCount + 36 * leaf + 4 * word; }

inline void writeBytes(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
