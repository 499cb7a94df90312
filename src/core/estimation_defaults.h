#pragma once
// Values the tracker, the hosts and the tools share.

#include <cstdint>

// Foreground probability a leaf needs to vote, in the tracker and in every tool.
constexpr float minForegroundProbability = 1.0f;

// The camera range the Java host and the tools assume when neither a configuration file nor
// a flag gives one, mm. The library's own record starts at 0 (no depth is valid) until it
// is configured.
constexpr int32_t hostMaxDistance = 3000;
