#include "forest/regression_forest.h"

#include <climits>
#include <cstdio>
#include <iostream>

namespace {

// The last number has the most digits, so if its name fits every name does.
bool prefixFits(const char* treePathPrefix, size_t treeCount, std::string& fault) {
    std::string fileName;
    if (treeFileName(treePathPrefix, static_cast<int>(treeCount) - 1, fileName)) return true;
    fault = "tree path prefix is too long for a file name (" + std::to_string(PATH_MAX) + " bytes at most)";
    return false;
}

// Patches are sized by the first tree; a larger tree would test outside them.
bool patchFits(const RegressionTree& first, const RegressionTree& tree, std::string& fault) {
    if (first.nodes.empty() || (tree.patchWidth <= first.patchWidth && tree.patchHeight <= first.patchHeight))
        return true;
    fault = "patch " + std::to_string(tree.patchWidth) + "x" + std::to_string(tree.patchHeight) +
            " is larger than the first tree's " + std::to_string(first.patchWidth) + "x" +
            std::to_string(first.patchHeight);
    return false;
}

}  // namespace

RegressionForest::RegressionForest(int treeCount) : trees(treeCount > 0 ? static_cast<size_t>(treeCount) : 0) {}

bool treeFileName(const char* treePathPrefix, int treeNumber, std::string& fileName) {
    char name[PATH_MAX];
    const int length = std::snprintf(name, sizeof name, "%s%03d.data", treePathPrefix, treeNumber);
    if (length < 0 || length >= static_cast<int>(sizeof name)) return false;
    fileName.assign(name, static_cast<size_t>(length));
    return true;
}

bool RegressionForest::loadTrees(const char* treePathPrefix, std::ostream& progress) {
    if (trees.empty()) return true;
    std::string fault;
    if (!prefixFits(treePathPrefix, trees.size(), fault)) {
        std::cerr << fault << std::endl;
        return false;
    }
    bool result = true;
    std::string fileName;
    for (size_t i = 0; i < trees.size(); ++i) {
        treeFileName(treePathPrefix, static_cast<int>(i), fileName);
        trees[i] = std::make_unique<RegressionTree>();
        const bool loaded = loadTree(fileName.c_str(), *trees[i], progress);
        result = result && loaded;
        if (loaded && i > 0 && !patchFits(*trees[0], *trees[i], fault)) {
            std::cerr << fileName << ": " << fault << std::endl;
            result = false;
        }
    }
    return result;
}

bool RegressionForest::readTrees(const char* treePathPrefix, std::string& error) {
    if (trees.empty()) return true;
    if (!prefixFits(treePathPrefix, trees.size(), error)) return false;
    std::string fileName, fault;
    for (size_t i = 0; i < trees.size(); ++i) {
        treeFileName(treePathPrefix, static_cast<int>(i), fileName);
        trees[i] = std::make_unique<RegressionTree>();
        if (!readTree(fileName.c_str(), *trees[i], fault) || (i > 0 && !patchFits(*trees[0], *trees[i], fault))) {
            error = fileName + ": " + fault;
            return false;
        }
    }
    return true;
}
