/*
 * Loads numbered tree files into a forest's slots and checks that their patch sizes go together.
 * The longest file name is tried first, then the slots are filled in order. A failure is
 * remembered while the later files are still read, so one run reports on them all.
 */
#include "forest/regression_forest.h"

#include <climits>
#include <cstdio>
#include <iostream>

RegressionForest::RegressionForest(int treeCount) : trees(treeCount > 0 ? static_cast<size_t>(treeCount) : 0) {}

bool treeFileName(const char* treePathPrefix, int treeNumber, std::string& fileName) {
    char name[PATH_MAX];
    const int length = std::snprintf(name, sizeof name, "%s%03d.data", treePathPrefix, treeNumber);
    // snprintf returns the length without the terminating zero, so a length equal to the buffer's
    // size already means a cut name.
    if (length < 0 || length >= static_cast<int>(sizeof name)) return false;
    fileName.assign(name, static_cast<size_t>(length));
    return true;
}

bool RegressionForest::loadTrees(const char* treePathPrefix, std::ostream& progress) {
    if (trees.empty()) return true;
    // The last number has the most digits, so if its name fits every name does.
    std::string fileName;
    if (!treeFileName(treePathPrefix, static_cast<int>(trees.size()) - 1, fileName)) {
        std::cerr << "tree path prefix is too long for a file name (" << PATH_MAX << " bytes at most)" << std::endl;
        return false;
    }
    bool result = true;
    for (size_t i = 0; i < trees.size(); ++i) {
        treeFileName(treePathPrefix, static_cast<int>(i), fileName);
        trees[i] = std::make_unique<RegressionTree>();
        const bool loaded = loadTree(fileName.c_str(), *trees[i], progress);
        result = result && loaded;
        // Patches are sized by the first tree; a larger tree would test outside them.
        const RegressionTree& first = *trees[0];
        // The first tree has no nodes when its own load failed; its patch size is then no measure,
        // and the result is false already.
        if (loaded && i > 0 && !first.nodes.empty() &&
            (trees[i]->patchWidth > first.patchWidth || trees[i]->patchHeight > first.patchHeight)) {
            std::cerr << fileName << ": patch " << trees[i]->patchWidth << "x" << trees[i]->patchHeight
                      << " is larger than the first tree's " << first.patchWidth << "x" << first.patchHeight
                      << std::endl;
            result = false;
        }
    }
    return result;
}
