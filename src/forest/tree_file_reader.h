#pragma once
// Decoding the bytes of a tree file into a tree; no file access, no output.

#include <cstddef>
#include <cstdint>
#include <string>

#include "forest/regression_tree.h"

constexpr size_t treeHeaderBytes = 20;
constexpr size_t treeNodeBytes = 52;
constexpr size_t treeLeafBytes = 36;

struct TreeHeader {
    int32_t depth = 0;
    int32_t leafCount = 0;
    int32_t patchWidth = 0;
    int32_t patchHeight = 0;
    int32_t extraHeaderWord = 0;
};

TreeHeader decodeTreeHeader(const unsigned char* bytes);

// Checks the header values on their own; on a fault returns false with the reason.
bool checkTreeHeader(const TreeHeader& header, std::string& fault);

// Bytes after the header that a file with this (checked) header holds: nodes, then leaves.
uint64_t treeBodyBytes(const TreeHeader& header);

// Fills `tree` from a checked header and its body of treeBodyBytes(header) bytes.
void decodeTreeBody(const TreeHeader& header, const unsigned char* body, RegressionTree& tree);
