/*
 * Flattens a tree into a buffer of 4-byte words and writes that buffer out in one call. Every
 * value, integer or float, ends up in putWord, which emits the lowest byte first whatever the
 * machine's own byte order. The records carry no tags or lengths, so the order of the calls is the
 * format.
 */
#include "common/tree_writer.h"

#include <cstdint>
#include <cstring>
#include <fstream>

namespace {

void putWord(std::vector<char>& bytes, uint32_t word) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((word >> (8 * i)) & 0xff));
}
void putInt(std::vector<char>& bytes, int32_t value) { putWord(bytes, static_cast<uint32_t>(value)); }
void putFloat(std::vector<char>& bytes, float value) {
    uint32_t word;
    // Copies the bit pattern; a cast would convert the number, turning 0.5 into 0.
    std::memcpy(&word, &value, 4);
    putWord(bytes, word);
}

}  // namespace

std::vector<char> treeFileBytes(const RegressionTree& tree) {
    std::vector<char> bytes;
    putInt(bytes, tree.depth);
    putInt(bytes, static_cast<int32_t>(tree.leaves.size()));
    putInt(bytes, tree.patchWidth);
    putInt(bytes, tree.patchHeight);
    putInt(bytes, tree.extraHeaderWord);
    // The count comes from the depth, not from the stored nodes: depth 2 gives 7 records. Missing
    // nodes are filled with default ones and surplus nodes are left out.
    size_t nodeCount = (size_t{1} << (tree.depth + 1)) - 1;
    for (size_t i = 0; i < nodeCount; ++i) {
        TreeNode n = i < tree.nodes.size() ? tree.nodes[i] : TreeNode{};
        putInt(bytes, 0);
        putInt(bytes, 0);
        for (int32_t v : {n.leafIndex, n.x1, n.y1, n.x2, n.y2, n.w1, n.h1, n.w2, n.h2, n.channel, n.threshold}) putInt(bytes, v);
    }
    for (const TreeLeaf& leaf : tree.leaves) {
        putInt(bytes, 0);
        putFloat(bytes, leaf.foregroundProbability);
        // A leaf without a mean still gets six words, so all leaf records stay equally long.
        for (int k = 0; k < 6; ++k) putFloat(bytes, leaf.mean.empty() ? 0.0f : leaf.mean.at<float>(k));
        putFloat(bytes, leaf.variance);
    }
    return bytes;
}

bool writeTreeFile(const std::string& path, const RegressionTree& tree, std::string& error) {
    std::vector<char> bytes = treeFileBytes(tree);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        error = path + ": cannot write";
        return false;
    }
    return true;
}
