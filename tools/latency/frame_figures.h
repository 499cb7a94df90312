#pragma once
// Median and 99th percentile of the tracker's frame timings, as shares of the frame interval.

#include <string>
#include <vector>

#include "service/frame_timing.h"

// Nearest rank: the smallest value with at least `quantile` of the values at or below it.
// 0 for no values.
double percentile(std::vector<double> values, double quantile);

// {"frames":N,"latency":{"median":…,"p99":…},"estimate":{…},"threads":{"median":…,"max":…}},
// latency and estimate as shares of `frameSeconds`.
std::string figuresJson(const std::vector<FrameTiming>& frames, double frameSeconds);
