/*
 * Pins the defaults of a fresh TrackerParams and the rule that raises a stride below one to one,
 * together with the message that goes with it.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/tracker_params.h"

namespace {

TEST(TrackerParams, StartsWithTheValuesTheLibraryLoadsWith) {
    const TrackerParams p;
    EXPECT_EQ(p.treePathPrefix, "");
    EXPECT_EQ(p.treeCount, 0);
    EXPECT_EQ(p.maxVariance, 1000.0f);
    EXPECT_EQ(p.clusterRadiusRatio, 1.0f);
    EXPECT_EQ(p.refineRadiusRatio, 6.0f);
    EXPECT_EQ(p.stride, 5);
    EXPECT_EQ(p.maxDistance, 0);
    EXPECT_EQ(p.headThreshold, 400);
    EXPECT_FALSE(p.visualize);
}

TEST(UsableStride, RaisesStridesBelowOne) {
    for (auto [in, out] : {std::pair{5, 5}, std::pair{1, 1}, std::pair{0, 1}, std::pair{-7, 1}}) {
        // Capturing anew in each pass ties the message to one input; usable strides must print
        // nothing.
        testing::internal::CaptureStderr();
        EXPECT_EQ(usableStride(in), out);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.empty(), in >= 1) << in;
        if (in < 1) {
            EXPECT_EQ(err, "stride " + std::to_string(in) + " is below 1; using 1\n");
        }
    }
}

}  // namespace
