#pragma once
// Checks that every descent through a tree stays inside its arrays and its patch.

#include <string>

#include "forest/regression_tree.h"

// Visits the nodes a descent can reach. Split nodes need channel 0, both rectangles
// inside the patch and both children inside the node array; end nodes need a leaf
// index below leafCount, and that leaf finite values. On a fault returns false with
// a reason naming the node.
bool validateTree(const RegressionTree& tree, std::string& fault);
