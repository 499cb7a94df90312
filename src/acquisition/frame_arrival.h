#pragma once
// When each depth frame reached the depth node, on the process's steady clock. The node's
// new-data notification stamps every frame as it arrives, keyed by the node's own timestamp
// of the frame, so a frame taken later (the tracker was busy) keeps its true arrival. A frame
// that a waiting reader takes before the notification reaches here is not stamped: it was
// taken as it arrived.

#include <chrono>
#include <cstdint>

#include <XnCppWrapper.h>

using SteadyTime = std::chrono::steady_clock::time_point;

// Stamps the arrivals of `node`'s frames from now on; arrivals of any node watched before
// are forgotten. An empty node stamps nothing.
void watchFrameArrivals(const xn::DepthGenerator& node);

// The arrival of the frame with the node's timestamp `frameTimestamp`, if it was stamped;
// false otherwise (then the time it was taken is its arrival).
bool frameArrival(uint64_t frameTimestamp, SteadyTime& arrival);
