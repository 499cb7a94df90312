#pragma once
// Test helpers that drive the published head poses through the real publication step.

#include <mutex>
#include <vector>

#include "estimation/frame_results.h"
#include "service/publication.h"

// Creates resultMutex and forgets every published and estimated head.
inline void resetPublishedState() {
    createResultMutex();
    std::lock_guard<std::mutex> hold(*resultMutex.load());
    publishedCentres.clear();
    publishedDirectionPoints.clear();
    frameMeans.clear();
}

// One display pass's publication of these estimated heads, without drawing.
inline void publishFrame(const std::vector<HeadPose>& heads) {
    frameMeans = heads;
    publishHeadPoses(nullptr);
}

// Whether another thread could take resultMutex right now.
bool resultMutexIsFree();
