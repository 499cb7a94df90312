/*
 * Feeds FrameTimings artificial clock times and checks which frames it keeps. An estimate opens a
 * frame and the next publication completes it, with the latency running from the time given to the
 * estimate to that of the publication.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "service/frame_timing.h"

namespace {

using std::chrono::milliseconds;
// A common origin; the tests depend on offsets from it, not on the actual time.
const FrameTimings::Time t0 = std::chrono::steady_clock::now();

TEST(FrameTimings, APublicationCompletesTheFrameEstimatedBeforeItOnce) {
    FrameTimings timings(8);
    timings.framePublished(t0);
    EXPECT_TRUE(timings.recent().empty()) << "nothing was estimated yet";

    timings.frameEstimated(t0, 0.004, 2);
    timings.framePublished(t0 + milliseconds(7));
    timings.framePublished(t0 + milliseconds(40));  // published again without a new frame
    const auto recent = timings.recent();
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_DOUBLE_EQ(recent[0].latencySeconds, 0.007);
    EXPECT_DOUBLE_EQ(recent[0].estimateSeconds, 0.004);
    EXPECT_EQ(recent[0].threads, 2);
}

TEST(FrameTimings, KeepsTheNewestFramesOldestFirst) {
    FrameTimings timings(3);
    // Frame i has a latency of i ms. With room for three, frames 1 and 2 drop out, so recent[0] is
    // frame 3, hence i + 3 below.
    for (int i = 1; i <= 5; ++i) {
        timings.frameEstimated(t0, i * 0.001, 1);
        timings.framePublished(t0 + milliseconds(i));
    }
    const auto recent = timings.recent();
    ASSERT_EQ(recent.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(recent[i].latencySeconds, (i + 3) * 0.001) << i;
}

TEST(FrameTimings, ACapacityOfZeroKeepsOneFrame) {
    FrameTimings timings(0);
    timings.frameEstimated(t0, 0.001, 1);
    timings.framePublished(t0 + milliseconds(2));
    EXPECT_EQ(timings.recent().size(), 1u);
}

}  // namespace
