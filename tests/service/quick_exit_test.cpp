#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "service/quick_exit.h"

namespace {

void teardownThatMustNotRun() { std::fputs("teardown ran", stderr); }

// Exits like System.exit or GLUT's window close would once the main loop runs: buffered
// output still appears, the status is kept, and handlers registered earlier are skipped.
[[noreturn]] void exitAfterQuickExitIsInstalled(int status) {
    static char buffer[256];
    std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
    std::atexit(teardownThatMustNotRun);
    endProcessQuicklyAtExit();
    std::fputs("buffered line", stderr);
    std::exit(status);
}

TEST(QuickExitDeathTest, KeepsTheStatusFlushesAndSkipsEarlierHandlers) {
    for (int status : {0, 1, 7, 255}) {
        EXPECT_EXIT(exitAfterQuickExitIsInstalled(status), ::testing::ExitedWithCode(status), "^buffered line$")
            << "status " << status;
    }
}

}  // namespace
