/*
 * Prepares one frame for voting from its point cloud. A scan for positive depths gives the search
 * window, the cloud is split into X, Y and Z, and Z is integrated twice: as depth and as a 0/1
 * foreground mask. The joint integral is built last, since it needs both integrals and the window.
 */
#include "estimation/feature_channels.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "core/depth_rules.h"
#include "core/search_window.h"

std::array<cv::Mat, 3> splitPointCloud(const cv::Mat& pointCloud) {
    std::array<cv::Mat, 3> channels;
    for (cv::Mat& c : channels) c.create(pointCloud.rows, pointCloud.cols, CV_32FC1);
    cv::split(pointCloud, channels.data());
    return channels;
}

PatchRect computeSearchWindow(const cv::Mat& pointCloud, int patchWidth, int patchHeight) {
    const int rows = pointCloud.rows, cols = pointCloud.cols;
    int minX = cols, minY = rows, maxX = 0, maxY = 0;
    for (int r = 0; r < rows; ++r) {
        const cv::Vec3f* row = pointCloud.ptr<cv::Vec3f>(r);
        for (int c = 0; c < cols; ++c) {
            // A NaN depth fails this test too, so it never widens the box.
            if (row[c][2] > 0.0f) {
                minX = std::min(minX, c);
                minY = std::min(minY, r);
                maxX = std::max(maxX, c);
                maxY = std::max(maxY, r);
            }
        }
    }
    return searchWindowAround(minX, minY, maxX, maxY, patchWidth, patchHeight, cols, rows);
}

void buildFeatureChannels(const cv::Mat& pointCloud, int patchWidth, int patchHeight, FeatureChannels& out) {
    out.searchWindow = computeSearchWindow(pointCloud, patchWidth, patchHeight);
    for (cv::Mat& c : out.channelImages) c.create(pointCloud.rows, pointCloud.cols, CV_32FC1);
    // cv::split writes one image per channel, so the cloud may not have more than the three this
    // array holds.
    cv::split(pointCloud, out.channelImages.data());
    const cv::Mat& depth = out.channelImages[2];
    out.depthIntegral.create(pointCloud.rows + 1, pointCloud.cols + 1, CV_64FC1);
    cv::integral(depth, out.depthIntegral, -1);
    // Copying a cv::Mat copies its header, so this entry shares the pixels of depthIntegral.
    out.featureChannels.assign(1, out.depthIntegral);
    out.foregroundMask.create(pointCloud.rows, pointCloud.cols, CV_32FC1);
    out.foregroundMask.setTo(0.0);
    // The comparison is strict: a depth equal to foregroundMinDepth stays 0 in the mask.
    cv::threshold(depth, out.foregroundMask, foregroundMinDepth, 1.0, cv::THRESH_BINARY);
    out.maskIntegral.create(pointCloud.rows + 1, pointCloud.cols + 1, CV_64FC1);
    out.maskIntegral.setTo(0.0);
    cv::integral(out.foregroundMask, out.maskIntegral, -1);
    out.joint.build(out.depthIntegral, out.maskIntegral, out.searchWindow);
}
