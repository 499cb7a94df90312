/*
 * Runs a table of bounding boxes through searchWindowAround for a fixed 640x480 frame and compares
 * the origin and size of the result. The cases cover an empty box, the frame's edges, odd patch
 * sizes and a patch larger than the frame.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/search_window.h"

namespace {

struct WindowCase {
    const char* name;
    int minX, minY, maxX, maxY;
    int patchW, patchH;
    PatchRect expected;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class SearchWindowAround : public testing::TestWithParam<WindowCase> {};

TEST_P(SearchWindowAround, GrowsTheBoxByAPatchInsideTheFrame) {
    const WindowCase& c = GetParam();
    const PatchRect w = searchWindowAround(c.minX, c.minY, c.maxX, c.maxY, c.patchW, c.patchH, 640, 480);
    // Comparing vectors shows all four numbers when a case fails.
    EXPECT_EQ(std::vector<int>({w.x, w.y, w.width, w.height}),
              std::vector<int>({c.expected.x, c.expected.y, c.expected.width, c.expected.height}));
}

// The origin moves back by half a patch and the size is the box extent plus a patch.
// HeldAtTheTopLeft is 99 - 0 + 80 = 179 wide, so holding the origin at 0 takes nothing off.
// HeldAtTheBottomRight starts at 639 - 40 = 599 and is cut to 640 - 599 = 41.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchWindowAround,
    testing::Values(WindowCase{"NoPoints", 640, 480, 0, 0, 80, 80, {600, 440, 0, 0}},
                    WindowCase{"OnePoint", 100, 50, 100, 50, 80, 80, {60, 10, 80, 80}},
                    WindowCase{"HeldAtTheTopLeft", 0, 0, 99, 10, 80, 80, {0, 0, 179, 90}},
                    WindowCase{"HeldAtTheBottomRight", 639, 479, 639, 479, 80, 80, {599, 439, 41, 41}},
                    WindowCase{"WholeFrame", 0, 0, 639, 479, 80, 80, {0, 0, 640, 480}},
                    WindowCase{"OddPatchHalvesDown", 100, 50, 100, 50, 5, 7, {98, 47, 5, 7}},
                    WindowCase{"PatchLargerThanFrame", 10, 10, 20, 20, 2000, 2000, {0, 0, 640, 480}}),
    [](const testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

}  // namespace
