/*
 * Runs programs with fork and exec, gathers their output through a pipe and reaps them under a
 * time limit. runCommand reads to end of file first, so a full pipe cannot block the child, and
 * only then asks waitForExit for the status. When time runs out, stopProcess ends the child. A pid
 * allows one successful wait, because waitpid releases it.
 */
#include "child_process.h"

#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::vector<char*> argvPointers(const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    for (const std::string& a : argv) pointers.push_back(const_cast<char*>(a.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

bool waitForExit(pid_t pid, double timeoutSeconds, int& status) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        int raw = 0;
        const pid_t done = waitpid(pid, &raw, WNOHANG);
        if (done == pid) {
            // Exit code 3 gives 3; death by SIGKILL (9) gives 128 + 9 = 137.
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            return true;
        }
        if (done < 0 || std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void stopProcess(pid_t pid) {
    // kill would take 0 as the caller's own process group and -1 as every process it may signal.
    if (pid <= 0) return;
    int status = 0;
    kill(pid, SIGTERM);
    if (waitForExit(pid, 5.0, status)) return;
    kill(pid, SIGKILL);
    waitForExit(pid, 5.0, status);
}

int runCommand(const std::vector<std::string>& argv, std::string& output, double timeoutSeconds) {
    output.clear();
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) dup2(devNull, STDERR_FILENO);
        std::vector<char*> args = argvPointers(argv);
        execvp(args[0], args.data());
        _exit(127);
    }
    // With this copy of the write end open, read would never report end of file.
    close(pipeFds[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    char buffer[4096];
    for (;;) {
        pollfd fd{pipeFds[0], POLLIN, 0};
        if (std::chrono::steady_clock::now() > deadline) {
            close(pipeFds[0]);
            stopProcess(pid);
            return -1;
        }
        // Waking every 100 ms gets the deadline checked even while the child prints nothing.
        if (poll(&fd, 1, 100) <= 0) continue;
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        output.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = -1;
    // Output ending at 19.5 s of 20 leaves 0.5 s for the exit; past the deadline 0.1 s is still
    // granted.
    const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    if (!waitForExit(pid, left > 0 ? left : 0.1, status)) {
        stopProcess(pid);
        return -1;
    }
    return status;
}
