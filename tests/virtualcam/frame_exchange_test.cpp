/*
 * Checks how depth frames pass from a producer to a slower or concurrent reader. publish offers a
 * frame, takeNewest makes the newest one the front, and the front then stays unchanged until the
 * next successful take. Published frames are numbered from 1, which leaves id 0 for the empty
 * front at the start.
 */
#include "frame_exchange.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

// cv::Mat takes rows first, so 4 x 6 here matches FrameExchange(6, 4), which takes the width
// first.
cv::Mat filled(int value) { return cv::Mat(4, 6, CV_16UC1, cv::Scalar(value)); }

TEST(FrameExchange, FrontIsAnEmptyFrameBeforeAnyIsTaken) {
    FrameExchange exchange(6, 4);
    uint64_t stamp = 0;
    EXPECT_FALSE(exchange.newestTimestamp(stamp));
    EXPECT_FALSE(exchange.takeNewest());
    EXPECT_EQ(exchange.front().id, 0u);
    ASSERT_EQ(exchange.front().depth.size(), cv::Size(6, 4));
    EXPECT_EQ(cv::countNonZero(exchange.front().depth), 0);
}

TEST(FrameExchange, SlowReaderGetsTheNewestFrame) {
    FrameExchange exchange(6, 4);
    exchange.publish(filled(10), 100);
    exchange.publish(filled(20), 200);
    exchange.publish(filled(30), 300);
    uint64_t stamp = 0;
    ASSERT_TRUE(exchange.newestTimestamp(stamp));
    EXPECT_EQ(stamp, 300u);
    ASSERT_TRUE(exchange.takeNewest());
    EXPECT_EQ(exchange.front().id, 3u);  // ids count published frames, taken or not
    EXPECT_EQ(exchange.front().timestampUs, 300u);
    EXPECT_EQ(exchange.front().depth.at<uint16_t>(0, 0), 30);
    EXPECT_FALSE(exchange.newestTimestamp(stamp));
    EXPECT_FALSE(exchange.takeNewest());
    EXPECT_EQ(exchange.front().id, 3u);
}

TEST(FrameExchange, PublishingLeavesTheFrontUntouchedUntilTheNextTake) {
    FrameExchange exchange(6, 4);
    exchange.publish(filled(1), 1);
    exchange.takeNewest();
    const uint16_t* front = exchange.front().depth.ptr<uint16_t>();
    // Two publishes follow the take, so the second also has to find a buffer other than the one
    // the reader holds.
    exchange.publish(filled(2), 2);
    exchange.publish(filled(3), 3);
    EXPECT_EQ(exchange.front().depth.ptr<uint16_t>(), front);
    EXPECT_EQ(front[0], 1);
    EXPECT_EQ(exchange.front().id, 1u);
}

TEST(FrameExchange, ConcurrentReaderSeesGrowingIdsWithTheirOwnPixels) {
    FrameExchange exchange(6, 4);
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 1; i <= 2000; ++i) exchange.publish(filled(i), static_cast<uint64_t>(i));
        done = true;
    });
    uint32_t last = 0;
    int taken = 0;
    for (;;) {
        // The flag is read before the take. If it were read after a failed take, a last frame
        // published in between would be lost.
        const bool finished = done.load();
        if (!exchange.takeNewest()) {
            if (finished) break;
            continue;
        }
        const DepthFrame& f = exchange.front();
        ASSERT_GT(f.id, last);
        // The frame numbered i has i in its pixels, timestamp and id, so a mix of two frames shows
        // up. Element (3, 5) is the last one in the image.
        ASSERT_EQ(f.depth.at<uint16_t>(3, 5), static_cast<uint16_t>(f.id));
        ASSERT_EQ(f.timestampUs, f.id);
        last = f.id;
        ++taken;
    }
    producer.join();
    EXPECT_GT(taken, 0);
}

}  // namespace
