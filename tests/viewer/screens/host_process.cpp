/*
 * Runs a child process while a reader thread splits its standard output into lines. The thread
 * appends to lines_ under mutex_ and signals changed_, which wakes waitForLine in the calling
 * thread. Once output ends, ended_ stops further waiting.
 */
#include "host_process.h"

#include <chrono>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include "child_process.h"

HostProcess::~HostProcess() {
    // The process has to end before the join: the reader leaves its loop only when read reports
    // the end of output or an error.
    stopProcess(pid_);
    if (reader_.joinable()) reader_.join();
}

// Call once per object, since assigning to a running reader_ would terminate the program. True
// means only that the fork worked; a failed execv shows up later as exit status 127.
bool HostProcess::start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                        const std::string& errorLog) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
        dup2(fds[1], STDOUT_FILENO);
        const int log = open(errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) dup2(log, STDERR_FILENO);
        // putenv keeps the pointer instead of copying, which works because the strings stay in
        // place until execv.
        for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    reader_ = std::thread([this, fd = fds[0]] { readLines(fd); });
    return true;
}

// Owns `fd` and closes it. `partial` carries an unfinished line across reads: "ab\nc" followed by
// "d\n" yields "ab" and "cd".
void HostProcess::readLines(int fd) {
    std::string partial;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        std::lock_guard<std::mutex> lock(mutex_);
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\n') {
                partial += buffer[i];
                continue;
            }
            lines_.push_back(partial);
            partial.clear();
        }
        changed_.notify_all();
    }
    close(fd);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!partial.empty()) lines_.push_back(partial);
    ended_ = true;
    changed_.notify_all();
}

// `matches` runs with mutex_ held, so it must not call lineCount or lines, which would deadlock.
bool HostProcess::waitForLine(const std::function<bool(const std::string&)>& matches, size_t from,
                              double timeoutSeconds, size_t& found) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    std::unique_lock<std::mutex> lock(mutex_);
    size_t next = from;
    for (;;) {
        for (; next < lines_.size(); ++next)
            if (matches(lines_[next])) {
                found = next;
                return true;
            }
        if (ended_) return false;
        // A line that came in just as the wait timed out is still tested.
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && next >= lines_.size()) return false;
    }
}

size_t HostProcess::lineCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_.size();
}

std::vector<std::string> HostProcess::lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

bool HostProcess::waitForExit(double timeoutSeconds, int& status) {
    if (!::waitForExit(pid_, timeoutSeconds, status)) return false;
    // The pid is reaped and may be reused, so the destructor must not signal it.
    pid_ = -1;
    return true;
}
