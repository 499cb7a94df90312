#pragma once
// The Java host run as a child process, its standard output collected line by line.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

class HostProcess {
public:
    HostProcess() = default;
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;
    ~HostProcess();

    // Starts `argv` with KEY=VALUE entries added to the environment; stderr goes to `errorLog`.
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               const std::string& errorLog);
    // The first line at index >= `from` that `matches`, waiting up to `timeoutSeconds`;
    // its index in `found`, or false.
    bool waitForLine(const std::function<bool(const std::string&)>& matches, size_t from, double timeoutSeconds,
                     size_t& found);
    size_t lineCount();
    std::vector<std::string> lines();
    // Exit status once the process ended within `timeoutSeconds`.
    bool waitForExit(double timeoutSeconds, int& status);

private:
    void readLines(int fd);

    pid_t pid_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    bool ended_ = false;
};
