#include "producers_at_exit.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "virtual_depth_node.h"

namespace {

struct LiveNodes {
    std::mutex mutex;
    std::vector<VirtualDepthNode*> nodes;
};

// Never destroyed: node destructors may run after the exit hook, from the caller's statics.
LiveNodes& liveNodes() {
    static LiveNodes* const nodes = new LiveNodes;
    return *nodes;
}

void stopLiveNodes() {
    LiveNodes& live = liveNodes();
    std::lock_guard<std::mutex> lock(live.mutex);
    for (VirtualDepthNode* node : live.nodes) node->StopGenerating();
}

// One round trip through the PNG codec builds OpenCV's lazily made codec state.
void buildCodecState() {
    try {
        std::vector<uchar> png;
        cv::imencode(".png", cv::Mat(1, 1, CV_16UC1, cv::Scalar(0)), png);
        cv::imdecode(png, cv::IMREAD_UNCHANGED);
    } catch (const cv::Exception&) {
        // The producer reports unreadable frames itself.
    }
}

void registerExitHook() {
    static std::once_flag once;
    std::call_once(once, [] {
        buildCodecState();
        std::atexit(stopLiveNodes);
    });
}

}  // namespace

void stopAtExit(VirtualDepthNode* node) {
    registerExitHook();
    LiveNodes& live = liveNodes();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.nodes.push_back(node);
}

void forgetAtExit(VirtualDepthNode* node) {
    LiveNodes& live = liveNodes();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.nodes.erase(std::remove(live.nodes.begin(), live.nodes.end(), node), live.nodes.end());
}
