/*
 * Reads one binary tree file and accepts it only after its type, size, header and contents have
 * been checked. Each step relies on the one before: the header gives the body's size, the file's
 * size must cover it, and then the body is allocated, decoded and validated. The first fault ends
 * the reading, and its text goes to standard error with the file's name.
 */
#include "forest/regression_tree.h"

#include <sys/stat.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "forest/tree_file_reader.h"
#include "forest/tree_validation.h"

namespace {

// unique_ptr calls this for a non-null pointer only, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Reads and checks the whole file; on a fault returns false with the reason.
bool readTreeFile(std::FILE* file, RegressionTree& tree, std::string& fault) {
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        fault = "not a regular file";
        return false;
    }
    const uint64_t fileBytes = static_cast<uint64_t>(info.st_size);
    unsigned char headerBytes[treeHeaderBytes];
    if (fileBytes < treeHeaderBytes || std::fread(headerBytes, 1, treeHeaderBytes, file) != treeHeaderBytes) {
        fault = "file ends inside the " + std::to_string(treeHeaderBytes) + "-byte header";
        return false;
    }
    const TreeHeader header = decodeTreeHeader(headerBytes);
    if (!checkTreeHeader(header, fault)) return false;
    // The size is checked before anything is allocated from the header.
    const uint64_t bodyBytes = treeBodyBytes(header);
    // The header step above has made fileBytes at least treeHeaderBytes, so this unsigned
    // difference cannot wrap. Bytes beyond the body are accepted and left unread.
    if (fileBytes - treeHeaderBytes < bodyBytes) {
        fault = "file is " + std::to_string(fileBytes) + " bytes, its header needs " +
                std::to_string(treeHeaderBytes + bodyBytes);
        return false;
    }
    std::vector<unsigned char> body(static_cast<size_t>(bodyBytes));
    if (std::fread(body.data(), 1, body.size(), file) != body.size()) {
        fault = "read error";
        return false;
    }
    decodeTreeBody(header, body.data(), tree);
    if (!validateTree(tree, fault)) {
        // Empty arrays mark the tree as not loaded; loadTrees looks at the first tree's nodes
        // before it compares patch sizes.
        tree.nodes.clear();
        tree.leaves.clear();
        return false;
    }
    return true;
}

}  // namespace

bool loadTree(const char* fileName, RegressionTree& tree, std::ostream& progress) {
    progress << "Load Tree (BIN) " << fileName << " " << std::flush;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName, "rb"));
    if (!file) {
        progress << "failed" << std::endl;
        return false;
    }
    std::string fault;
    const bool ok = readTreeFile(file.get(), tree, fault);
    file.reset();
    progress << " done " << std::endl;
    if (!ok) std::cerr << fileName << ": " << fault << std::endl;
    return ok;
}
