#pragma once
// The forest: numbered tree files "<prefix>%03d.data", loaded in order.

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "forest/regression_tree.h"

struct RegressionForest {
    std::vector<std::unique_ptr<RegressionTree>> trees;  // slot i: tree file number i

    explicit RegressionForest(int treeCount);

    // Creates and loads every slot in order, never stopping early; true only if all loaded.
    // Refuses a prefix too long for the file names (nothing is loaded) and a later tree whose
    // patch is larger than the first tree's, since patches are sized by the first tree.
    // Every tree's progress line goes to `progress`.
    bool loadTrees(const char* treePathPrefix, std::ostream& progress = std::cout);
};

// "%s%03d.data" of the prefix and the number. Returns false (and leaves `fileName`
// untouched) when the name would not fit in PATH_MAX.
bool treeFileName(const char* treePathPrefix, int treeNumber, std::string& fileName);

// Tree counts accepted by the forest loader.
constexpr int minTreeCount = 1;
constexpr int maxTreeCount = 100000;
