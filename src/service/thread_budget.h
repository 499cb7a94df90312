#pragma once
// How many threads the tracker's estimator takes. Frames are paced by the camera, so an
// estimate only has to finish well inside its frame: by default the tracker takes the fewest
// threads that keep the estimates of the last frames under a share of the frame
// interval, judged from the estimates it has just run. A caller may fix the count instead.

// One frame of the camera (640 x 480 at 30 fps), seconds.
constexpr double cameraFrameSeconds = 1.0 / 30.0;
// The second slowest estimate of a window should take at most this share of the frame interval.
constexpr double estimateFrameShare = 0.35;
// Estimates judged together before the count changes.
constexpr int budgetWindowFrames = 15;

class ThreadBudget {
public:
    // Chooses between 1 and maxThreads (at least 1) threads, starting with 1.
    explicit ThreadBudget(int maxThreads);

    int threads() const { return threads_; }

    // One estimate's wall time, run with threads(). At the end of a window: more threads
    // when its second slowest estimate took more than the share, one fewer when one fewer
    // would still keep it well under (assuming at best ideal scaling).
    void record(double seconds);

private:
    int maxThreads_;
    int threads_ = 1;
    int frames_ = 0;
    double slowest_ = 0.0;
    double secondSlowest_ = 0.0;
};

// The setting: 0 (the default) chooses from the frame budget, N >= 1 takes N threads.
// A negative count is refused with a message on standard error and changes nothing.
// Any thread may set it; the tracker reads it before every estimate.
bool setTrackerThreads(int threads);
int trackerThreadsSetting();
