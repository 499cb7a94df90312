// The frame cycle without a camera: it reports every failed update, waits out the frame
// instead of spinning, and estimates the unchanged cloud again only when the settings change.
#include "service/main_loop.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "acquisition/depth_sensor.h"
#include "estimation/frame_results.h"
#include "estimation/pose_estimator.h"
#include "service/thread_budget.h"
#include "service/tracker.h"
#include "core/tracker_params.h"

namespace {

using Clock = std::chrono::steady_clock;

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class FrameCycleWithoutCamera : public testing::Test {
protected:
    void SetUp() override {
        depthSensor.depthNode.Release();
        depthSensor.context.Release();
        saved_ = poseEstimator;
        poseEstimator = &idle_;  // no forest: every estimate finds nothing at once
        params_ = trackerParams;
    }
    void TearDown() override {
        poseEstimator = saved_;
        trackerParams = params_;
        frameMeans.clear();
    }
    // Runs `cycles` frame cycles; gives what they printed and how long they took.
    static std::string run(int cycles, double& seconds) {
        testing::internal::CaptureStdout();
        const auto start = Clock::now();
        for (int i = 0; i < cycles; ++i) runFrameCycle();
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return testing::internal::GetCapturedStdout();
    }

    PoseEstimator idle_;
    PoseEstimator* saved_ = nullptr;
    TrackerParams params_;
};

TEST_F(FrameCycleWithoutCamera, ReportsEveryFailedUpdateAndWaitsOutEachFrame) {
    double seconds = 0;
    const std::string printed = run(4, seconds);
    EXPECT_EQ(count(printed, "Failed updating data: "), 4u) << printed;
    EXPECT_GE(seconds, 4 * cameraFrameSeconds - 0.002) << "the cycles did not wait";
}

TEST_F(FrameCycleWithoutCamera, KeepsTheResultsUntilASettingChanges) {
    double seconds = 0;
    trackerParams.stride = 7;  // differs from any earlier run, so the first cycle estimates
    run(1, seconds);
    EXPECT_TRUE(frameMeans.empty());

    frameMeans.push_back(HeadPose{1, 2, 900, 0, 0, 0});
    run(2, seconds);
    EXPECT_EQ(frameMeans.size(), 1u) << "the unchanged cloud was estimated again";

    trackerParams.headThreshold += 1;
    run(1, seconds);
    EXPECT_TRUE(frameMeans.empty()) << "a changed setting must estimate the cloud again";
}

}  // namespace
