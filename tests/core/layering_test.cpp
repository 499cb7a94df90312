// Every folder of src/ includes only the folders below it (tests run from the source root).

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The folders each folder may include, besides itself.
const std::map<std::string, std::set<std::string>> allowed = {
    {"core", {}},
    {"forest", {"core"}},
    {"acquisition", {"core"}},
    {"estimation", {"core", "forest", "acquisition"}},
    {"viewer", {"core", "acquisition", "estimation"}},
    {"service", {"core", "forest", "acquisition", "estimation", "viewer"}},
};

// The folders named by the quoted includes of `file` ("folder/name.h").
std::vector<std::string> includedFolders(const fs::path& file) {
    std::vector<std::string> folders;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const size_t hash = line.find_first_not_of(" \t");
        // Leading blanks are skipped, so an indented include counts as well; 8 is the length of
        // "#include".
        if (hash == std::string::npos || line.compare(hash, 8, "#include") != 0) continue;
        const size_t open = line.find('"', hash);
        // An include in angle brackets has no quote, so npos is carried through slash and close
        // and the line adds nothing.
        const size_t slash = open == std::string::npos ? open : line.find('/', open);
        const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        // In #include "core/geometry.h" the quote is at 9, the slash at 14 and the closing quote
        // at 25, which yields "core". The slash must come before the closing quote, so "x.h" with
        // a path in a trailing comment names no folder.
        if (slash != std::string::npos && slash < close) folders.push_back(line.substr(open + 1, slash - open - 1));
    }
    return folders;
}

TEST(Layers, NoFolderIncludesOneAboveIt) {
    ASSERT_TRUE(fs::is_directory("src")) << "run from the source root";
    std::set<std::string> seen;
    int files = 0;
    for (const fs::directory_entry& folder : fs::directory_iterator("src")) {
        if (!folder.is_directory()) continue;
        const std::string name = folder.path().filename().string();
        seen.insert(name);
        // This has to be fatal: allowed.at(name) below would throw for a folder that the table
        // lacks.
        ASSERT_TRUE(allowed.count(name)) << "src/" << name << " has no place in the layers";
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.path())) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".h" && ext != ".cpp") continue;
            ++files;
            for (const std::string& included : includedFolders(entry.path()))
                EXPECT_TRUE(included == name || allowed.at(name).count(included))
                    << entry.path().string() << " includes " << included << "/";
        }
    }
    // Every name in seen has passed the lookup above, so equal sizes mean that each folder of the
    // table exists.
    EXPECT_EQ(seen.size(), allowed.size());
    // Keeps the test from passing because the walk found few files or none.
    EXPECT_GT(files, 50);
}

}  // namespace
