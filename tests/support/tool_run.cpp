/*
 * Runs the tool through the shell with its two output streams redirected to fixed file names in
 * the scratch directory, then reads them back; a later run there overwrites them.
 */
#include "support/tool_run.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

bool ToolRun::sanitizerReport() const {
    return err.find("Sanitizer") != std::string::npos || err.find("runtime error:") != std::string::npos;
}

ToolRun runTool(const std::string& tool, const std::string& args, const std::string& scratchDir) {
    const char* build = std::getenv("KESTRUNE_BUILD_DIR");
    const std::string binary = std::string(build ? build : "build") + "/bin/" + tool;
    const std::string out = scratchDir + "/tool.out", err = scratchDir + "/tool.err";
    const int status = std::system((binary + " " + args + " >" + out + " 2>" + err).c_str());
    ToolRun r;
    // The status is the shell's own: when a signal kills the tool, the shell exits with 128 plus
    // its number, so 139 means signal 11.
    r.signalled = WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) > 128);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readText(out);
    r.err = readText(err);
    return r;
}
