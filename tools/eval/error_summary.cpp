/*
 * Keeps running counts and raw error samples over the frames and turns them into rates, quantiles
 * and timings at the end. The samples are stored whole because a median or percentile cannot be
 * updated from the previous one.
 */
#include "eval/error_summary.h"

#include <algorithm>
#include <numeric>

namespace {

// Gives 0 for an empty denominator, which keeps NaN and infinity out of the summary.
double ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

}  // namespace

nlohmann::json describeJson(const std::vector<double>& values) {
    if (values.empty()) return {{"mean", nullptr}, {"median", nullptr}, {"p90", nullptr}};
    const Distribution d = describe(values);
    return {{"mean", d.mean}, {"median", d.median}, {"p90", d.p90}};
}

// Takes its own copy because it sorts the values.
Distribution describe(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    Distribution d;
    const size_t n = values.size();
    d.mean = std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(n);
    // The position q * (n - 1) falls between two sorted values: for {1, 2, 3, 10} the median sits
    // at 1.5 and gives 2.5, p90 sits at 2.7 and gives 3 + 0.7 * 7 = 7.9.
    auto quantile = [&](double q) {
        const double pos = q * static_cast<double>(n - 1);
        const size_t lo = static_cast<size_t>(pos);
        // Stays on the last value when there is no next one, as with a single value.
        const size_t hi = std::min(n - 1, lo + 1);
        return values[lo] + (pos - static_cast<double>(lo)) * (values[hi] - values[lo]);
    };
    d.median = quantile(0.5);
    d.p90 = quantile(0.9);
    return d;
}

void EvaluationTotals::addFrame(const std::vector<HeadPose>& estimates, const std::vector<LabelledHead>& labelled,
                                double ms) {
    ++frames;
    estimationMs += ms;
    heads += static_cast<int>(labelled.size());
    const std::vector<HeadMatch> matches = matchHeads(estimates, labelled, matchRadius);
    found += static_cast<int>(matches.size());
    // Cannot go below zero, since matchHeads uses each estimate at most once.
    falseDetections += static_cast<int>(estimates.size() - matches.size());
    // A frame without labelled heads counts as all found, even if it has false detections.
    if (matches.size() == labelled.size()) ++framesAllFound;
    for (const HeadMatch& m : matches) {
        const PoseErrors e = poseErrors(estimates[static_cast<size_t>(m.estimate)], labelled[static_cast<size_t>(m.head)]);
        centre.push_back(e.centre);
        direction.push_back(e.direction);
        pitch.push_back(e.pitch);
        yaw.push_back(e.yaw);
        roll.push_back(e.roll);
    }
}

nlohmann::json EvaluationTotals::summary() const {
    nlohmann::json s;
    s["frames"] = frames;
    s["heads"] = heads;
    s["found"] = found;
    s["missed"] = heads - found;
    s["missed_rate"] = ratio(heads - found, heads);
    s["false_detections"] = falseDetections;
    // False detections per frame, not a share of the estimates, so it can exceed 1.
    s["false_rate"] = ratio(falseDetections, frames);
    s["all_found_rate"] = ratio(framesAllFound, frames);
    s["centre_error_mm"] = describeJson(centre);
    s["direction_error_deg"] = describeJson(direction);
    s["pitch_error_deg"] = describeJson(pitch);
    s["yaw_error_deg"] = describeJson(yaw);
    s["roll_error_deg"] = describeJson(roll);
    s["ms_per_frame"] = ratio(estimationMs, frames);
    s["fps"] = estimationMs > 0 ? 1000.0 * frames / estimationMs : 0.0;
    return s;
}
