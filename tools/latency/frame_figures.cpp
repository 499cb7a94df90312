/*
 * Reduces a run of frame timings to a compact JSON object, picking its percentiles by nearest
 * rank, so that none of them is interpolated.
 */
#include "latency/frame_figures.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

double percentile(std::vector<double> values, double quantile) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    // Ten values at 0.5 give rank 5, the fifth smallest; at 0.99 the rank is 10, the largest. The
    // clamp keeps a quantile of 0 from giving rank 0, whose index would wrap below zero.
    const double rank = std::ceil(quantile * static_cast<double>(values.size()));
    const size_t index = static_cast<size_t>(std::clamp(rank, 1.0, static_cast<double>(values.size()))) - 1;
    return values[index];
}

std::string figuresJson(const std::vector<FrameTiming>& frames, double frameSeconds) {
    std::vector<double> latency, estimate, threads;
    for (const FrameTiming& f : frames) {
        latency.push_back(f.latencySeconds / frameSeconds);
        estimate.push_back(f.estimateSeconds / frameSeconds);
        threads.push_back(f.threads);
    }
    const auto shares = [](const std::vector<double>& v) {
        return nlohmann::json{{"median", percentile(v, 0.5)}, {"p99", percentile(v, 0.99)}};
    };
    nlohmann::json out{{"frames", frames.size()},
                       {"frame_ms", frameSeconds * 1000.0},
                       {"latency", shares(latency)},
                       {"estimate", shares(estimate)},
                       {"threads", {{"median", percentile(threads, 0.5)}, {"max", percentile(threads, 1.0)}}}};
    return out.dump();
}
