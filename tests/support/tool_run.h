#pragma once
// Runs a tool of the build and collects how it ended and what it printed.

#include <string>

struct ToolRun {
    bool signalled = false;  // ended by a signal (or a shell-reported one, status above 128)
    int exitCode = -1;
    std::string out;
    std::string err;
    bool sanitizerReport() const;  // a sanitizer found a fault in the tool
};

// `tool` is a file name in the build's bin directory; `args` are passed through the shell.
ToolRun runTool(const std::string& tool, const std::string& args, const std::string& scratchDir);
