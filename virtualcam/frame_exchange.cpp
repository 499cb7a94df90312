/*
 * Passes frames between two threads through one mutex-guarded pending slot; moving cv::Mat headers
 * instead of copying pixels keeps the lock short.
 */
#include "frame_exchange.h"

#include <utility>

FrameExchange::FrameExchange(int width, int height) {
    front_.depth = cv::Mat::zeros(height, width, CV_16UC1);
}

void FrameExchange::publish(cv::Mat depth, uint64_t timestampUs) {
    cv::Mat replaced;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        replaced = std::move(pending_.depth);
        pending_.depth = std::move(depth);
        // Replaced frames use up ids too, so a reader that takes 1 and then 4 can tell it missed
        // two.
        pending_.id = ++lastId_;
        pending_.timestampUs = timestampUs;
        hasPending_ = true;
    }
    // `replaced` frees its pixels here, outside the lock.
}

bool FrameExchange::newestTimestamp(uint64_t& timestampUs) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!hasPending_) return false;
    timestampUs = pending_.timestampUs;
    return true;
}

bool FrameExchange::takeNewest() {
    // Declared outside the locked block so that the old front frame is released after the mutex is
    // unlocked.
    DepthFrame previous;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!hasPending_) return false;
        previous = std::move(front_);
        front_ = std::move(pending_);
        pending_ = DepthFrame();
        hasPending_ = false;
    }
    return true;
}
