/*
 * Keeps the timings of recent frames in a ring of fixed capacity. A record takes two calls:
 * frameEstimated sets the frame's numbers aside, then framePublished adds the latency and stores
 * it. A second estimate before a publication replaces the first.
 */
#include "service/frame_timing.h"

#include <algorithm>

namespace {
constexpr size_t trackerKeptFrames = 4096;  // over two minutes at 30 fps
}

FrameTimings trackerFrameTimings(trackerKeptFrames);

FrameTimings::FrameTimings(size_t capacity) : capacity_(std::max<size_t>(1, capacity)) {}

void FrameTimings::frameEstimated(Time arrival, double estimateSeconds, int threads) {
    pending_ = true;
    pendingArrival_ = arrival;
    pendingTiming_.estimateSeconds = estimateSeconds;
    pendingTiming_.threads = threads;
}

void FrameTimings::framePublished(Time published) {
    if (!pending_) return;
    pending_ = false;
    FrameTiming timing = pendingTiming_;
    timing.latencySeconds = std::chrono::duration<double>(published - pendingArrival_).count();
    std::lock_guard<std::mutex> lock(mutex_);
    if (ring_.size() < capacity_) {
        ring_.push_back(timing);
    } else {
        ring_[next_] = timing;
        next_ = (next_ + 1) % capacity_;
    }
}

std::vector<FrameTiming> FrameTimings::recent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Once the ring is full, next_ is its oldest entry; before that it is 0. With capacity 4 and
    // next_ 1 the order is 1, 2, 3, 0.
    std::vector<FrameTiming> ordered(ring_.begin() + static_cast<std::ptrdiff_t>(next_), ring_.end());
    ordered.insert(ordered.end(), ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(next_));
    return ordered;
}
