#pragma once
// Hands depth frames from the producer thread to OpenNI's reader: the producer publishes
// into a pending slot, the reader swaps the newest pending frame into the front slot.
// A slow reader skips the frames that were replaced before it took them.

#include <cstdint>
#include <mutex>

#include <opencv2/core.hpp>

struct DepthFrame {
    cv::Mat depth;             // 640 x 480 CV_16UC1, mm
    uint32_t id = 0;           // 1 for the first published frame, 0 before any
    uint64_t timestampUs = 0;  // module clock, microseconds
};

class FrameExchange {
public:
    // The front slot starts as an all-zero frame of the given size with id 0.
    FrameExchange(int width, int height);

    // Producer: makes `depth` the newest frame, replacing one the reader has not taken.
    void publish(cv::Mat depth, uint64_t timestampUs);

    // True when a frame newer than the front one is waiting; gives its timestamp.
    bool newestTimestamp(uint64_t& timestampUs) const;

    // Reader: moves the newest frame to the front. False when nothing new was waiting.
    bool takeNewest();

    // Reader only: stays unchanged until its next takeNewest().
    const DepthFrame& front() const { return front_; }

private:
    mutable std::mutex mutex_;
    DepthFrame pending_;
    bool hasPending_ = false;
    uint32_t lastId_ = 0;
    DepthFrame front_;
};
