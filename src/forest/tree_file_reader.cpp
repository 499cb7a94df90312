/*
 * Turns the little-endian bytes of a tree file into a tree in stages. The header is decoded first,
 * then checked, and treeBodyBytes derives from it how many bytes the body needs before
 * decodeTreeBody walks them with one moving pointer. The decoders test no lengths, so the caller
 * has to supply the full header and body.
 */
#include "forest/tree_file_reader.h"

#include <cstring>

namespace {

// Assembling the word byte by byte makes the result independent of the host's byte order and of
// the pointer's alignment: 01 02 00 00 gives 513.
uint32_t wordAt(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

int32_t intAt(const unsigned char* p) { return static_cast<int32_t>(wordAt(p)); }

float floatAt(const unsigned char* p) {
    const uint32_t word = wordAt(p);
    float value;
    // Copying the bits keeps them unchanged without breaking the aliasing rules, as a pointer cast
    // would.
    std::memcpy(&value, &word, sizeof value);
    return value;
}

}  // namespace

TreeHeader decodeTreeHeader(const unsigned char* bytes) {
    TreeHeader h;
    h.depth = intAt(bytes);
    h.leafCount = intAt(bytes + 4);
    h.patchWidth = intAt(bytes + 8);
    h.patchHeight = intAt(bytes + 12);
    h.extraHeaderWord = intAt(bytes + 16);
    return h;
}

bool checkTreeHeader(const TreeHeader& header, std::string& fault) {
    if (header.depth < 0 || header.depth > maxTreeDepth) {
        fault = "depth " + std::to_string(header.depth) + " is outside 0.." + std::to_string(maxTreeDepth);
        return false;
    }
    // A negative count would become a huge unsigned number in treeBodyBytes.
    if (header.leafCount < 0) {
        fault = "leaf count " + std::to_string(header.leafCount) + " is negative";
        return false;
    }
    if (header.patchWidth < 1 || header.patchWidth > maxPatchSize || header.patchHeight < 1 ||
        header.patchHeight > maxPatchSize) {
        fault = "patch size " + std::to_string(header.patchWidth) + "x" + std::to_string(header.patchHeight) +
                " is outside 1.." + std::to_string(maxPatchSize);
        return false;
    }
    return true;
}

uint64_t treeBodyBytes(const TreeHeader& header) {
    // A full binary tree of depth d has 2^(d+1) - 1 nodes: depth 2 gives 7 nodes, or 364 bytes.
    const uint64_t nodeCount = (uint64_t{1} << (header.depth + 1)) - 1;
    return nodeCount * treeNodeBytes + static_cast<uint64_t>(header.leafCount) * treeLeafBytes;
}

void decodeTreeBody(const TreeHeader& header, const unsigned char* body, RegressionTree& tree) {
    tree.depth = header.depth;
    tree.leafCount = header.leafCount;
    tree.patchWidth = header.patchWidth;
    tree.patchHeight = header.patchHeight;
    tree.extraHeaderWord = header.extraHeaderWord;
    tree.nodeCount = static_cast<int32_t>((int64_t{1} << (header.depth + 1)) - 1);

    tree.nodes.resize(static_cast<size_t>(tree.nodeCount));
    const unsigned char* p = body;
    for (TreeNode& n : tree.nodes) {
        p += 8;  // two unused words
        // The list follows the file's order, in which both corners come before both sizes. With
        // the two skipped words it makes 13 words, the 52 of treeNodeBytes.
        int32_t* fields[] = {&n.leafIndex, &n.x1, &n.y1, &n.x2, &n.y2, &n.w1,
                             &n.h1,        &n.w2, &n.h2, &n.channel, &n.threshold};
        for (int32_t* field : fields) {
            *field = intAt(p);
            p += 4;
        }
    }
    tree.leaves.resize(static_cast<size_t>(tree.leafCount));
    for (TreeLeaf& leaf : tree.leaves) {
        p += 4;  // unused word
        leaf.foregroundProbability = floatAt(p);
        p += 4;
        // Each leaf gets a matrix of its own, since copies of a cv::Mat share their data.
        leaf.mean = cv::Mat::zeros(6, 1, CV_32FC1);
        for (int k = 0; k < 6; ++k, p += 4) leaf.mean.at<float>(k) = floatAt(p);
        leaf.variance = floatAt(p);
        p += 4;
    }
}
