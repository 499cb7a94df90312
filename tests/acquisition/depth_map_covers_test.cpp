/*
 * Checks depthMapCovers against a table of map sizes and byte counts. Each table row becomes a
 * test of its own, named by its first member.
 */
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

void PrintTo(const MapCase& c, std::ostream* os) { *os << c.what; }

class DepthMapCovers : public ::testing::TestWithParam<MapCase> {};

TEST_P(DepthMapCovers, AcceptsOnlyMapsHolding640By480Depths) {
    const MapCase& c = GetParam();
    // One pixel stands for the whole map, so the function under test may compare the pointer with
    // null but must not read through it.
    const uint16_t pixel = 0;
    EXPECT_EQ(depthMapCovers(c.hasMap ? &pixel : nullptr, c.xRes, c.yRes, c.bytes), c.covers) << c.what;
}

constexpr size_t full = 640 * 480 * 2;

// In a map 1280 wide the last row needs only its first 640 pixels: (1280 * 479 + 640) * 2 =
// 1227520 bytes are enough, and one pixel less is refused.
INSTANTIATE_TEST_SUITE_P(
    Maps, DepthMapCovers,
    ::testing::Values(MapCase{"FullVga", true, 640, 480, full, true},
                      MapCase{"NoMap", false, 640, 480, full, false},
                      MapCase{"Qvga", true, 320, 240, 320 * 240 * 2, false},
                      MapCase{"OneRowShort", true, 640, 479, 640 * 479 * 2, false},
                      MapCase{"OneColumnShort", true, 639, 480, 639 * 480 * 2, false},
                      MapCase{"DataOnePixelShort", true, 640, 480, full - 2, false},
                      MapCase{"NoData", true, 640, 480, 0, false},
                      MapCase{"WiderRowsEnough", true, 1280, 480,
                              (1280 * 479 + 640) * 2, true},
                      MapCase{"WiderRowsLastRowCut", true, 1280, 480, (1280 * 479 + 639) * 2, false},
                      MapCase{"Sxga", true, 1280, 1024, 1280 * 1024 * 2, true}), [](const auto& info) { return std::string(info.param.what); });

}  // namespace
