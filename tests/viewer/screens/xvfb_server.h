#pragma once
// A private X server for one test, so parallel tests never share a screen or a focus.

#include <string>
#include <sys/types.h>

class XvfbServer {
public:
    XvfbServer() = default;
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    ~XvfbServer();

    // Starts Xvfb on a free display; false when it cannot run.
    bool start(int width, int height);
    const std::string& display() const { return display_; }

private:
    bool startOn(int number, int width, int height);

    pid_t pid_ = -1;
    std::string display_;
};
