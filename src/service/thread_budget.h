#pragma once
// How many threads the tracker's estimator takes. Frames are paced by the camera, so an
// estimate only has to finish well inside its frame: by default the tracker takes the fewest
// threads that keep the estimates of the last frames under a share of the frame
// interval, judged from the estimates it has just run. A caller may fix the count instead.

#include <vector>

// One frame of the camera (640 x 480 at 30 fps), seconds.
constexpr double cameraFrameSeconds = 1.0 / 30.0;
// The judged estimate of a window should take at most this share of the frame interval.
constexpr double estimateFrameShare = 0.4;
// Estimates judged together before the count changes (a second), and the rank of the one
// judged, counted from the slowest: about the 90th percentile.
constexpr int budgetWindowFrames = 30;
constexpr int budgetJudgedRank = 3;
// Windows (about 10 s) during which a count that more threads did not speed up stays the most.
constexpr int ceilingHoldWindows = 10;

class ThreadBudget {
public:
    // Chooses between 1 and maxThreads (at least 1) threads, starting with 1.
    explicit ThreadBudget(int maxThreads);

    int threads() const { return threads_; }

    // One estimate's wall time, run with threads(). At the end of a window: more threads
    // when its judged estimate took more than the share, one fewer when one fewer
    // would still keep it well under (assuming at best ideal scaling). A growth that did not
    // make the next window clearly faster is undone, and that count stays the most for a while.
    void record(double seconds);

private:
    void judgeWindow(double judged);

    int maxThreads_;
    int ceiling_;              // the most threads the next growth may take
    int ceilingWindows_ = 0;   // windows until the ceiling is lifted again
    int grownFrom_ = 0;        // the count before the last growth, while it is judged
    double judgedBeforeGrowth_ = 0.0;
    int threads_ = 1;
    std::vector<double> window_;  // the estimates of the window so far, s
};

// The setting: 0 (the default) chooses from the frame budget, N >= 1 takes N threads.
// A negative count is refused with a message on standard error and changes nothing.
// Any thread may set it; the tracker reads it before every estimate.
bool setTrackerThreads(int threads);
int trackerThreadsSetting();
