#include "xvfb_server.h"

#include <string>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "child_process.h"

XvfbServer::~XvfbServer() { stopProcess(pid_); }

bool XvfbServer::start(int width, int height) {
    // Numbers from the process id on, not the lowest free one: a server that has just stopped
    // may still remove its socket after a new server on its number has made one.
    const int first = 100 + static_cast<int>(getpid() % 3900);
    for (int attempt = 0; attempt < 32; ++attempt)
        if (startOn(first + attempt, width, height)) return true;
    return false;
}

bool XvfbServer::startOn(int number, int width, int height) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string display = ":" + std::to_string(number);
    const std::string writeFd = std::to_string(fds[1]);
    pid_ = fork();
    if (pid_ < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid_ == 0) {
        close(fds[0]);
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", writeFd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // Xvfb writes its display number once it accepts clients; it exits without a word when the
    // number is taken. -noreset: without it the server resets whenever its last client leaves,
    // and a client that connects meanwhile fails to open the display.
    std::string written;
    char c = 0;
    pollfd fd{fds[0], POLLIN, 0};
    while (poll(&fd, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') written += c;
    close(fds[0]);
    if (written != std::to_string(number)) {
        stopProcess(pid_);
        pid_ = -1;
        return false;
    }
    display_ = display;
    return true;
}
