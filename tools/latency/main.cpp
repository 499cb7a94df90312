// kestrune-latency: the tracker as the Java host runs it (camera, hidden window, main loop),
// timed frame by frame: from a frame's arrival at the depth node to its poses being visible
// to getHeadPose, and the estimate alone. Prints one JSON line of shares of the frame interval.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include <CLI/CLI.hpp>

#include "latency/frame_figures.h"
#include "service/frame_timing.h"
#include "service/thread_budget.h"
#include "service/tracker_entry.h"

namespace {

constexpr const char* toolName = "kestrune-latency";

// Waits out the warm-up and the measuring window, prints the frames of the window on `out`
// and ends the process: the tracker's main loop never returns.
void reportAfter(double warmup, double seconds, std::FILE* out) {
    std::this_thread::sleep_for(std::chrono::duration<double>(warmup));
    const size_t before = trackerFrameTimings.recent().size();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    std::vector<FrameTiming> frames = trackerFrameTimings.recent();
    frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(std::min(before, frames.size())));
    if (frames.empty()) {
        std::cerr << toolName << ": no frame was estimated in " << seconds << " s (is a camera there?)" << std::endl;
        std::fflush(nullptr);
        std::_Exit(1);
    }
    std::fprintf(out, "%s\n", figuresJson(frames, cameraFrameSeconds).c_str());
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"The tracker's latency and estimate time, as shares of the camera's frame interval"};
    std::string config;
    double seconds = 6.0, warmup = 3.0;
    int threads = 0;
    bool viewer = false;
    app.add_option("--config", config, "configuration file in the library's format")->required();
    app.add_option("--seconds", seconds, "measuring window, s")->capture_default_str()->check(CLI::PositiveNumber);
    app.add_option("--warmup", warmup, "frames left out first, s")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    app.add_option("--threads", threads, "estimator threads; 0 = from the frame budget")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    app.add_flag("--viewer", viewer, "show the viewer window");
    CLI11_PARSE(app, argc, argv);

    // The library's own messages go to standard error; standard output holds the result.
    std::fflush(stdout);
    std::cout.flush();
    const int resultFd = dup(STDOUT_FILENO);
    std::FILE* result = resultFd >= 0 ? fdopen(resultFd, "w") : nullptr;
    if (result == nullptr || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::cerr << toolName << ": cannot set up standard output" << std::endl;
        return 1;
    }

    setTrackerThreads(threads);
    std::thread(reportAfter, warmup, seconds, result).detach();
    const int status = startTrackerWithConfig(viewer, config);
    std::cerr << toolName << ": the tracker did not start (result " << status << ")" << std::endl;
    return 1;
}
