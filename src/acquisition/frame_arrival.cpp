#include "acquisition/frame_arrival.h"

#include <array>
#include <atomic>
#include <mutex>

namespace {

struct Stamp {
    uint64_t frameTimestamp = 0;
    SteadyTime arrival{};
    bool used = false;
};

// The last few arrivals: the tracker takes the newest frame, at most a frame or two late.
constexpr size_t keptStamps = 8;

std::mutex stampsMutex;
std::array<Stamp, keptStamps> stamps;
size_t nextStamp = 0;
std::atomic<XnNodeHandle> watchedNode{nullptr};

// Runs on the thread that delivers the frame (the driver's or the virtual camera's).
void XN_CALLBACK_TYPE onNewData(XnNodeHandle node, void*) {
    const SteadyTime now = std::chrono::steady_clock::now();
    if (node != watchedNode.load()) return;
    XnUInt64 timestamp = 0;
    if (!xnIsNewDataAvailable(node, &timestamp)) return;
    std::lock_guard<std::mutex> lock(stampsMutex);
    stamps[nextStamp] = {timestamp, now, true};
    nextStamp = (nextStamp + 1) % keptStamps;
}

}  // namespace

void watchFrameArrivals(const xn::DepthGenerator& node) {
    {
        std::lock_guard<std::mutex> lock(stampsMutex);
        stamps.fill(Stamp{});
    }
    watchedNode.store(node.GetHandle());
    if (!node.IsValid()) return;
    // The registration lives as long as the node; a node no longer watched is ignored above.
    XnCallbackHandle callback = nullptr;
    xnRegisterToNewDataAvailable(node.GetHandle(), onNewData, nullptr, &callback);
}

bool frameArrival(uint64_t frameTimestamp, SteadyTime& arrival) {
    std::lock_guard<std::mutex> lock(stampsMutex);
    for (const Stamp& stamp : stamps) {
        if (stamp.used && stamp.frameTimestamp == frameTimestamp) {
            arrival = stamp.arrival;
            return true;
        }
    }
    return false;
}
