#include "service/quick_exit.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {
void flushAndEnd(int status, void*) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}
}  // namespace

void endProcessQuicklyAtExit() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // on_exit, unlike atexit, passes the exit status on.
    on_exit(flushAndEnd, nullptr);
}
