#include "service/thread_budget.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>

namespace {
std::atomic<int> threadsSetting{0};

// Growing aims below the share so that one window's growth is usually enough; shrinking
// needs the estimate to stay clearly under it, so the count does not swing each window.
constexpr double growAim = 0.8;
constexpr double shrinkBelow = 0.7;
}  // namespace

ThreadBudget::ThreadBudget(int maxThreads) : maxThreads_(std::max(1, maxThreads)) {}

void ThreadBudget::record(double seconds) {
    if (seconds > slowest_) {
        secondSlowest_ = slowest_;
        slowest_ = seconds;
    } else {
        secondSlowest_ = std::max(secondSlowest_, seconds);
    }
    if (++frames_ < budgetWindowFrames) return;

    // The second slowest: one estimate cut off the core by other work is no reason to grow.
    const double judged = secondSlowest_;
    const double share = estimateFrameShare * cameraFrameSeconds;
    if (judged > share && threads_ < maxThreads_) {
        const double wanted = std::ceil(threads_ * judged / (growAim * share));
        threads_ = static_cast<int>(std::min<double>(maxThreads_, std::max<double>(threads_ + 1, wanted)));
    } else if (threads_ > 1 && judged * threads_ / (threads_ - 1) < shrinkBelow * share) {
        --threads_;
    }
    frames_ = 0;
    slowest_ = secondSlowest_ = 0.0;
}

bool setTrackerThreads(int threads) {
    if (threads < 0) {
        std::cerr << "estimator threads " << threads << " is below 0; the setting stays "
                  << threadsSetting.load() << std::endl;
        return false;
    }
    threadsSetting.store(threads);
    return true;
}

int trackerThreadsSetting() { return threadsSetting.load(); }
