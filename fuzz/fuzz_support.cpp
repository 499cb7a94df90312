/*
 * Gives the fuzz entry points files to hand to readers that take a path, and one way to stop on a
 * broken invariant. Descriptors and the directory are made on first use and kept until the process
 * ends, so later inputs reuse them.
 */
#include "fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

std::string scratchFile(const uint8_t* data, size_t size, int slot) {
    static std::map<int, int> descriptors;
    auto found = descriptors.find(slot);
    if (found == descriptors.end()) {
        int fd = memfd_create("kestrune-fuzz", 0);
        if (fd < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        found = descriptors.emplace(slot, fd).first;
    }
    const int fd = found->second;
    // Emptying the file first keeps the tail of a longer earlier input from following a shorter
    // one.
    if (ftruncate(fd, 0) != 0 || (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))) {
        std::perror("scratch file");
        std::abort();
    }
    return "/proc/self/fd/" + std::to_string(fd);
}

const std::string& scratchDirectory() {
    static const std::string dir = [] {
        std::string path = "/dev/shm/kestrune-fuzz-" + std::to_string(getpid());
        std::filesystem::create_directories(path);
        // atexit takes a plain function, so the lambda cannot capture path and builds it again.
        std::atexit([] { std::filesystem::remove_all("/dev/shm/kestrune-fuzz-" + std::to_string(getpid())); });
        return path;
    }();
    return dir;
}

void fuzzFailure(const char* invariant, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: broken invariant: %s\n", file, line, invariant);
    std::abort();
}
