// The trainer's patch features must equal the library's rectangle means on the frame.

#include <algorithm>
#include <array>
#include <random>

#include <gtest/gtest.h>

#include "acquisition/point_cloud.h"
#include "estimation/feature_channels.h"
#include "train/patch_sampling.h"
#include "train/patch_set.h"

namespace {

// A depth map with a near blob, a far floor, holes and a few readings at or below 10 mm.
cv::Mat testDepth() {
    cv::Mat depth(cloudRows, cloudCols, CV_16UC1);
    std::mt19937 e(3);
    for (int r = 0; r < depth.rows; ++r)
        for (int c = 0; c < depth.cols; ++c) {
            int z = 2500 - r;
            if ((c - 300) * (c - 300) + (r - 200) * (r - 200) < 3600) z = 900 + (c - 300);
            if (e() % 17 == 0) z = 0;
            if (e() % 101 == 0) z = 7;
            depth.at<uint16_t>(r, c) = static_cast<uint16_t>(z);
        }
    return depth;
}

FeatureChannels channelsOf(const cv::Mat& depth, int patch) {
    cv::Mat cloud;
    shapePointCloud(cloud);
    projectDepthMap(depth.ptr<uint16_t>(), depth.cols, focalLengthFrom(120, 0.2084), 3000, cloud);
    FeatureChannels ch;
    buildFeatureChannels(cloud, patch, patch, ch);
    return ch;
}

TEST(PatchFeatures, EqualTheLibraryRectangleMeans) {
    const FeatureChannels ch = channelsOf(testDepth(), 80);
    PatchSet set;
    set.patchWidth = set.patchHeight = 80;
    const PatchRect patches[] = {{0, 0, 80, 80}, {260, 160, 80, 80}, {559, 399, 80, 80}, {301, 17, 80, 80}};
    for (const PatchRect& p : patches) set.add(ch.channelImages[2], p, true, {});
    const PatchRect rects[] = {{0, 0, 1, 1}, {0, 0, 80, 80}, {79, 79, 1, 1}, {10, 20, 40, 13}, {40, 0, 40, 40}, {3, 70, 7, 10}};
    for (size_t i = 0; i < std::size(patches); ++i)
        for (const PatchRect& r : rects) {
            const PatchRect onFrame{patches[i].x + r.x, patches[i].y + r.y, r.width, r.height};
            const double expected = rectangleMean(ch.depthIntegral, ch.maskIntegral, onFrame);
            EXPECT_EQ(set.rectangleMean(i, r), expected)
                << "patch " << i << " rect " << r.x << "," << r.y << " " << r.width << "x" << r.height;
            PatchIntegral integral;
            integral.build(set, i);
            EXPECT_EQ(integral.rectangleMean(r), expected) << "patch " << i << " integral";
        }
}

// The 40 x 40 patches of the test frame with a "head" of the given angles centred 60 mm behind
// the blob's centre point, head patches within 100 mm of it.
PatchSet sampleBlobHead(const std::array<float, 3>& angles, SamplingSettings s) {
    const FeatureChannels ch = channelsOf(testDepth(), 40);
    const cv::Vec3f blob{ch.channelImages[0].at<float>(200, 300), ch.channelImages[1].at<float>(200, 300),
                         ch.channelImages[2].at<float>(200, 300)};
    FrameLabels labels;
    labels.heads.push_back({{blob[0], blob[1], blob[2] + 60.0f}, angles});
    s.headRadius = 100.0;
    PatchSet set;
    set.patchWidth = set.patchHeight = 40;
    std::mt19937_64 engine(11);
    samplePatches(ch, labels, focalLengthFrom(120, 0.2084), s, engine, set);
    return set;
}

TEST(PatchSampling, TakesOnlyPatchesTheEstimatorWouldSampleWithTrueOffsets) {
    SamplingSettings s;
    s.headPatches = 30;
    s.backgroundPatches = 30;
    const PatchSet set = sampleBlobHead({10.0f, -20.0f, 5.0f}, s);
    ASSERT_GT(set.size(), 30u);
    size_t heads = 0;
    for (size_t i = 0; i < set.size(); ++i) {
        // Whole-patch foreground count must exceed a tenth of the patch, as in the estimator.
        const uint16_t* depths = set.depthsOf(i);
        EXPECT_GT(std::count_if(depths, depths + set.pixels(), [](uint16_t d) { return d > 10; }), 40 * 40 / 10);
        if (!set.isHead[i]) continue;
        ++heads;
        const PatchTarget& t = set.targets[i];
        const double d = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
        EXPECT_LT(d, 100.0);
        EXPECT_FLOAT_EQ(t[3], 10.0f);
        EXPECT_FLOAT_EQ(t[4], -20.0f);
        EXPECT_FLOAT_EQ(t[5], 5.0f);
    }
    EXPECT_EQ(heads, 30u);
}

// With an extreme weight of 1, a head at the edge of the pose range (in any one angle, or beyond
// it) takes twice the head patches of a frontal one, and one halfway one and a half times.
TEST(PatchSampling, ExtremePosesTakeMoreHeadPatches) {
    struct Case {
        std::array<float, 3> angles;
        size_t heads;
    };
    const Case cases[] = {{{0, 0, 0}, 10},   {{30, 0, 0}, 15},  {{0, -75, 0}, 20},
                          {{0, 0, 90}, 20},  {{-30, 37.5f, 10}, 15}};
    for (const Case& c : cases) {
        SamplingSettings s;
        s.headPatches = 10;
        s.backgroundPatches = 0;
        s.extremeWeight = 1.0;
        const PatchSet set = sampleBlobHead(c.angles, s);
        EXPECT_EQ(std::count(set.isHead.begin(), set.isHead.end(), 1), static_cast<std::ptrdiff_t>(c.heads))
            << c.angles[0] << " " << c.angles[1] << " " << c.angles[2];
    }
}

// Non-head patches keep out of the margin beyond the head radius. The test frame's blob holds
// every point within 300 mm of the head (its ring just outside the 100 mm radius too); the rest
// is floor beyond 2000 mm, and a few readings at or below 10 mm.
TEST(PatchSampling, NonHeadPatchesKeepOutOfTheMarginAroundTheHead) {
    struct Case {
        double margin;
        bool blobNonHeads;
    };
    for (const Case& c : {Case{0.0, true}, Case{200.0, false}}) {
        SamplingSettings s;
        s.headPatches = 0;
        s.backgroundPatches = 200;
        s.backgroundMargin = c.margin;
        const PatchSet set = sampleBlobHead({0.0f, 0.0f, 0.0f}, s);
        ASSERT_EQ(set.size(), 200u) << "margin " << c.margin;
        size_t onBlob = 0;
        for (size_t i = 0; i < set.size(); ++i) {
            const uint16_t centre = set.depthsOf(i)[(set.patchHeight / 2) * set.patchWidth + set.patchWidth / 2];
            if (centre > 10 && centre < 1500) ++onBlob;  // readings at or below 10 mm are near the camera
        }
        EXPECT_EQ(onBlob > 0, c.blobNonHeads) << "margin " << c.margin << ": " << onBlob << " on the blob";
    }
}

}  // namespace
