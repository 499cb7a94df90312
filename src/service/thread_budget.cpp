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
// A growth is kept when the next window's estimate takes at most this share of the one before.
constexpr double growthMustReach = 0.9;
}  // namespace

ThreadBudget::ThreadBudget(int maxThreads) : maxThreads_(std::max(1, maxThreads)), ceiling_(maxThreads_) {
    window_.reserve(budgetWindowFrames);
}

void ThreadBudget::record(double seconds) {
    window_.push_back(seconds);
    if (static_cast<int>(window_.size()) < budgetWindowFrames) return;

    // Not the slowest: a few estimates cut off the core by other work are no reason to grow.
    const auto judged = window_.begin() + (budgetWindowFrames - budgetJudgedRank);
    std::nth_element(window_.begin(), judged, window_.end());
    const double judgedSeconds = *judged;
    window_.clear();
    judgeWindow(judgedSeconds);
}

void ThreadBudget::judgeWindow(double judged) {
    if (grownFrom_ > 0) {
        const int from = grownFrom_;
        grownFrom_ = 0;
        // Threads that did not make the estimate clearly faster (a busy machine) only cost cores.
        if (judged > growthMustReach * judgedBeforeGrowth_) {
            threads_ = from;
            ceiling_ = from;
            ceilingWindows_ = ceilingHoldWindows;
            return;
        }
    }
    if (ceilingWindows_ > 0 && --ceilingWindows_ == 0) ceiling_ = maxThreads_;

    const double share = estimateFrameShare * cameraFrameSeconds;
    if (judged > share && threads_ < ceiling_) {
        const double wanted = std::ceil(threads_ * judged / (growAim * share));
        grownFrom_ = threads_;
        judgedBeforeGrowth_ = judged;
        threads_ = static_cast<int>(std::min<double>(ceiling_, std::max<double>(threads_ + 1, wanted)));
    } else if (threads_ > 1 && judged * threads_ / (threads_ - 1) < shrinkBelow * share) {
        --threads_;
    }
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
