#pragma once
// The tracker's recent frames, timed for measuring: from a frame's arrival at the depth node
// to its poses being visible to getHeadPose, and the wall time of its estimate.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <vector>

struct FrameTiming {
    double latencySeconds = 0.0;   // arrival to the end of the publication that followed
    double estimateSeconds = 0.0;  // the estimate alone
    int threads = 1;               // estimator threads it ran with
};

class FrameTimings {
public:
    using Time = std::chrono::steady_clock::time_point;

    // Keeps the last `capacity` (at least 1) frames.
    explicit FrameTimings(size_t capacity);

    // Tracker thread: a frame that arrived at `arrival` has been estimated.
    void frameEstimated(Time arrival, double estimateSeconds, int threads);
    // Tracker thread: a publication ended at `published`; completes the frame estimated
    // before it, once. Publications without a new estimate record nothing.
    void framePublished(Time published);

    // Any thread: the completed frames, oldest first.
    std::vector<FrameTiming> recent() const;

private:
    const size_t capacity_;
    bool pending_ = false;  // tracker thread only, like the two below
    Time pendingArrival_{};
    FrameTiming pendingTiming_;
    mutable std::mutex mutex_;  // guards the ring
    std::vector<FrameTiming> ring_;
    size_t next_ = 0;
};

// The tracker's own record.
extern FrameTimings trackerFrameTimings;
