// Every folder of src/ includes only the folders below it (tests run from the source root).

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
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

// The project folders named by the quoted includes of `file`.
std::vector<std::string> includedFolders(const fs::path& file) {
    static const std::regex include("^\\s*#\\s*include\\s*\"([a-z_]+)/");
    std::vector<std::string> folders;
    std::ifstream in(file);
    std::smatch m;
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, m, include)) folders.push_back(m[1].str());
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
    EXPECT_EQ(seen.size(), allowed.size());
    EXPECT_GT(files, 50);
}

}  // namespace
