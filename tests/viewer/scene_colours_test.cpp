/*
 * Checks that cluster colours differ within a run of five and then repeat, so any number of
 * clusters gets a colour.
 */
#include "viewer/scene_colours.h"

#include <gtest/gtest.h>

namespace {

TEST(ClusterColour, FiveDistinctColoursThatRepeat) {
    for (std::size_t k = 0; k < 5; ++k) {
        for (std::size_t j = k + 1; j < 5; ++j) EXPECT_NE(clusterColour(k), clusterColour(j)) << k << " " << j;
        EXPECT_EQ(clusterColour(k + 5), clusterColour(k));
        EXPECT_EQ(clusterColour(k + 500), clusterColour(k));
    }
    // Index 5 wraps round to index 0, which is red.
    EXPECT_EQ(clusterColour(5), (Colour{1.0f, 0.0f, 0.0f}));
}

}  // namespace
