#include <gtest/gtest.h>

#include "acquisition/depth_sensor.h"

namespace {

struct MapCase {
    const char* what;
    bool hasMap;
    uint32_t xRes, yRes;
    size_t bytes;
    bool covers;
};

class DepthMapCovers : public ::testing::TestWithParam<MapCase> {};

TEST_P(DepthMapCovers, AcceptsOnlyMapsHolding640By480Depths) {
    const MapCase& c = GetParam();
    const uint16_t pixel = 0;
    EXPECT_EQ(depthMapCovers(c.hasMap ? &pixel : nullptr, c.xRes, c.yRes, c.bytes), c.covers) << c.what;
}

constexpr size_t full = 640 * 480 * 2;

INSTANTIATE_TEST_SUITE_P(
    Maps, DepthMapCovers,
    ::testing::Values(MapCase{"a full VGA map", true, 640, 480, full, true},
                      MapCase{"no map", false, 640, 480, full, false},
                      MapCase{"QVGA map", true, 320, 240, 320 * 240 * 2, false},
                      MapCase{"one row short", true, 640, 479, 640 * 479 * 2, false},
                      MapCase{"one column short", true, 639, 480, 639 * 480 * 2, false},
                      MapCase{"VGA size but data one pixel short", true, 640, 480, full - 2, false},
                      MapCase{"no data at all", true, 640, 480, 0, false},
                      MapCase{"wider rows, enough for the last row's first 640", true, 1280, 480,
                              (1280 * 479 + 640) * 2, true},
                      MapCase{"wider rows, last row cut", true, 1280, 480, (1280 * 479 + 639) * 2, false},
                      MapCase{"SXGA map", true, 1280, 1024, 1280 * 1024 * 2, true}));

}  // namespace
