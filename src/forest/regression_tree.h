#pragma once
// One tree of the regression forest and its binary file reader.

#include <cstdint>
#include <iostream>
#include <vector>

#include <opencv2/core.hpp>

// A node of the heap-ordered tree: leafIndex -1 is a split node, anything else names a leaf.
struct TreeNode {
    int32_t leafIndex = -1;
    int32_t x1 = 0;  // rectangle 1, column offset from the patch's top-left pixel
    int32_t y1 = 0;  // rectangle 1, row offset
    int32_t x2 = 0;  // rectangle 2, column offset
    int32_t y2 = 0;  // rectangle 2, row offset
    int32_t w1 = 0;  // rectangle 1 width, columns
    int32_t h1 = 0;  // rectangle 1 height, rows
    int32_t w2 = 0;  // rectangle 2 width
    int32_t h2 = 0;  // rectangle 2 height
    int32_t channel = 0;    // feature channel index; 0 (depth) is the only one
    int32_t threshold = 0;  // split threshold on the difference of the two rectangle means, mm
};

struct TreeLeaf {
    float foregroundProbability = 0.0f;  // probability that a patch reaching this leaf lies on a head
    cv::Mat mean;                        // 6x1 CV_32FC1: offset to the head centre (mm), then three angles (deg)
    float variance = 0.0f;               // spread of the training votes of this leaf
};

struct RegressionTree {
    int32_t patchWidth = 0;       // columns
    int32_t patchHeight = 0;      // rows
    int32_t extraHeaderWord = 0;  // kept, unused
    std::vector<TreeNode> nodes;  // nodeCount records, heap order
    int32_t nodeCount = 0;        // 2^(depth+1) - 1
    int32_t leafCount = 0;
    int32_t depth = 0;            // root at depth 0
    std::vector<TreeLeaf> leaves; // leafCount records
};

// Reads one tree file into `tree` (which must be new). Prints the progress line
// "Load Tree (BIN) <name> " ... " done " / "failed" on `progress` (the tracker's standard
// output; the tools send it to standard error). A file that
// cannot back its header, or whose reachable nodes would read outside the tree's
// arrays or the patch, is refused with a message on standard error naming the file
// and the fault. Returns true only for a complete, usable tree.
bool loadTree(const char* fileName, RegressionTree& tree, std::ostream& progress = std::cout);

// Largest depth a tree file may declare (the node array of depth 29 would need 2^30 nodes).
constexpr int32_t maxTreeDepth = 29;
// Largest patch width or height a tree file may declare, pixels.
constexpr int32_t maxPatchSize = 1024;
