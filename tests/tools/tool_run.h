#pragma once
// Runs one of the command-line tools of the build and captures what it prints.

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "forest/tree_files.h"

struct ToolRun {
    bool signalled = false;
    int exitCode = -1;
    std::string out, err;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// build/bin/<tool> (or $KESTRUNE_BUILD_DIR/bin/<tool>) with `args`, its output kept in `dir`.
inline ToolRun runTool(const std::string& tool, const TempDir& dir, const std::string& args) {
    const char* build = std::getenv("KESTRUNE_BUILD_DIR");
    const std::string path = std::string(build ? build : "build") + "/bin/" + tool;
    const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
    const int status = std::system((path + " " + args + " >" + out + " 2>" + err).c_str());
    ToolRun r;
    r.signalled = WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) > 128);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
}
