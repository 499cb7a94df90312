/*
 * Checks the window that patches are scanned over and the channels built from the same cloud.
 * Clouds start out all zero, which means no valid point, and the tests set single depths so that
 * expected values can be worked out by hand. The window reacts to a depth above 0 whereas the mask
 * needs a depth above 10, and some depths here lie between those two limits.
 */
#include <gtest/gtest.h>

#include "estimation/feature_channels.h"

namespace {

cv::Mat emptyCloud(int rows = 480, int cols = 640) { return cv::Mat(rows, cols, CV_32FC3, cv::Scalar(0, 0, 0)); }

void setPoint(cv::Mat& cloud, int r, int c, float z) { cloud.at<cv::Vec3f>(r, c) = cv::Vec3f(1.0f, 2.0f, z); }

struct WindowCase {
    const char* name;
    std::vector<std::array<int, 2>> points;  // column, row
    int patchW, patchH;
    PatchRect expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the object's bytes.
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class SearchWindow : public testing::TestWithParam<WindowCase> {};

TEST_P(SearchWindow, GrowsTheValidRegionByAPatchClampedToTheImage) {
    cv::Mat cloud = emptyCloud();
    for (auto [c, r] : GetParam().points) setPoint(cloud, r, c, 1000.0f);
    const PatchRect w = computeSearchWindow(cloud, GetParam().patchW, GetParam().patchH);
    const PatchRect& e = GetParam().expected;
    EXPECT_EQ(std::vector<int>({w.x, w.y, w.width, w.height}), std::vector<int>({e.x, e.y, e.width, e.height}));
}

std::vector<std::array<int, 2>> columns0To99() {
    std::vector<std::array<int, 2>> p;
    for (int c = 0; c < 100; ++c) p.push_back({c, 200});
    return p;
}

// Half the patch, rounded down, is taken off the smallest column and row, and the size is the span
// of the points plus a patch, cut at the image border. For ReachesLastColumn, x = 600 - 40 = 560,
// and the width 39 + 80 = 119 is cut to 640 - 560 = 80.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchWindow,
    testing::Values(WindowCase{"NoValidPoint", {}, 80, 80, {600, 440, 0, 0}},
                    WindowCase{"SinglePoint", {{100, 50}}, 80, 80, {60, 10, 80, 80}},
                    WindowCase{"LeftEdgeNotShortened", columns0To99(), 80, 80, {0, 160, 179, 80}},
                    WindowCase{"ReachesLastColumn", {{600, 100}, {639, 120}}, 80, 80, {560, 60, 80, 100}},
                    WindowCase{"LastRowAndColumn", {{639, 479}}, 80, 80, {599, 439, 41, 41}},
                    WindowCase{"OddPatchHalvesDown", {{100, 50}}, 5, 7, {98, 47, 5, 7}}),
    [](const testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

TEST(SearchWindow, PointWithSmallPositiveDepthWidensTheWindow) {
    cv::Mat cloud = emptyCloud();
    setPoint(cloud, 50, 100, 10.0f);
    const PatchRect w = computeSearchWindow(cloud, 80, 80);
    // A point left out of the window would give width 0 here.
    EXPECT_EQ(w.width, 80);
}

TEST(FeatureChannels, MaskCountsDepthAboveTenAndIntegralsSumRectangles) {
    cv::Mat cloud = emptyCloud(3, 4);
    const float depths[3][4] = {{0, 10.0f, 10.5f, 2000}, {5, 11, 0, 0}, {0, 0, 0, 700}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            if (depths[r][c] > 0) cloud.at<cv::Vec3f>(r, c) = cv::Vec3f(float(c), float(r), depths[r][c]);
    FeatureChannels fc;
    buildFeatureChannels(cloud, 2, 2, fc);
    ASSERT_EQ(fc.featureChannels.size(), 1u);
    EXPECT_EQ(fc.featureChannels[0].data, fc.depthIntegral.data);
    EXPECT_EQ(fc.depthIntegral.type(), CV_64FC1);
    EXPECT_EQ(fc.maskIntegral.type(), CV_64FC1);
    // cv::Size is width first: 4 columns and 3 rows, each plus the leading zero line of an
    // integral image.
    EXPECT_EQ(fc.depthIntegral.size(), cv::Size(5, 4));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(fc.foregroundMask.at<float>(r, c), depths[r][c] > 10.0f ? 1.0f : 0.0f) << r << "," << c;
            EXPECT_EQ(fc.channelImages[2].at<float>(r, c), depths[r][c]);
            EXPECT_EQ(fc.channelImages[0].at<float>(r, c), depths[r][c] > 0 ? float(c) : 0.0f);
        }
    const std::array<cv::Mat, 3> split = splitPointCloud(cloud);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(cv::countNonZero(split[k] != fc.channelImages[k]), 0) << k;
    EXPECT_EQ(rectangleSum(fc.maskIntegral, {0, 0, 4, 3}), 4.0);
    EXPECT_EQ(rectangleSum(fc.depthIntegral, {0, 0, 4, 3}), 0 + 10 + 10.5 + 2000 + 5 + 11 + 700);
    EXPECT_EQ(rectangleSum(fc.depthIntegral, {1, 0, 2, 2}), 10 + 10.5 + 11);
    // The sum takes in the depth of exactly 10, but the mask counts just 10.5 and 11, hence 31.5 /
    // 2.
    EXPECT_EQ(rectangleMean(fc.depthIntegral, fc.maskIntegral, {1, 0, 2, 2}), (10 + 10.5 + 11) / 2);
}

TEST(FeatureChannels, ReusedChannelsAreRecomputedForEveryCloud) {
    FeatureChannels fc;
    cv::Mat a = emptyCloud(4, 4), b = emptyCloud(4, 4);
    setPoint(a, 1, 1, 500);
    setPoint(b, 2, 3, 800);
    buildFeatureChannels(a, 2, 2, fc);
    buildFeatureChannels(b, 2, 2, fc);
    // Sums carried over from the first cloud would give 1300 here.
    EXPECT_EQ(rectangleSum(fc.depthIntegral, {0, 0, 4, 4}), 800.0);
    EXPECT_EQ(rectangleSum(fc.maskIntegral, {0, 0, 4, 4}), 1.0);
    EXPECT_EQ(fc.searchWindow.x, 2);
}

}  // namespace
