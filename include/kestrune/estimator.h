#pragma once
// The head pose estimator over a loaded forest, for offline use: no camera, no window.

#include <memory>
#include <string>

#include "kestrune/depth_frame.h"
#include "kestrune/export.h"
#include "kestrune/head.h"
#include "kestrune/settings.h"

namespace kestrune {

// Owns a forest and the working memory of its runs. One estimate at a time per object;
// separate objects may run on separate threads.
class KESTRUNE_API Estimator {
public:
    Estimator();
    ~Estimator();
    Estimator(Estimator&&) noexcept;
    Estimator& operator=(Estimator&&) noexcept;

    // Reads the tree files "<prefix>000.data" ... for treeCount trees (1..100000), printing
    // nothing. On failure returns false with a one-line reason naming the file and the fault,
    // and keeps the forest it had.
    bool loadForest(const std::string& treePathPrefix, int treeCount, std::string& error);

    bool hasForest() const;
    int treeCount() const;  // 0 until a forest is loaded

    // Estimates the heads of one frame into `result` (replaced). Refuses, with a one-line
    // reason, a call without a forest, a frame that is not 640 x 480 or has no depths or no
    // usable focal length, and settings out of range.
    bool estimate(const DepthFrame& frame, const Settings& settings, FrameEstimate& result, std::string& error);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kestrune
