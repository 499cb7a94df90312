#pragma once
// Writes a tree in the library's binary tree file format (little-endian words).

#include <string>
#include <vector>

#include "forest/regression_tree.h"

// The file's bytes: header, 2^(depth+1)-1 node records, leafCount leaf records.
std::vector<char> treeFileBytes(const RegressionTree& tree);
bool writeTreeFile(const std::string& path, const RegressionTree& tree, std::string& error);
