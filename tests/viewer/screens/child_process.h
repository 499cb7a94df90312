#pragma once
// Child processes of the screenshot tests, started without a shell.

#include <string>
#include <sys/types.h>
#include <vector>

// Runs `argv` to its end with stdout captured; returns its exit status, or -1 when it
// could not run or ran past `timeoutSeconds` (it is then killed).
int runCommand(const std::vector<std::string>& argv, std::string& output, double timeoutSeconds = 20.0);

// Waits up to `timeoutSeconds` for `pid`; true with its exit status when it ended.
bool waitForExit(pid_t pid, double timeoutSeconds, int& status);
// Ends `pid` (SIGTERM, then SIGKILL) and reaps it.
void stopProcess(pid_t pid);
