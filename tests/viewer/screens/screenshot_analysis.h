#pragma once
// What a viewer screenshot shows, by colour: background, cloud, heads, votes.

#include <opencv2/core.hpp>

enum class SceneColour { White, Cloud, Green, Blue, Red, Other };

// Class of one BGR pixel.
SceneColour classify(const cv::Vec3b& bgr);

struct ColourCounts {
    int white = 0, cloud = 0, green = 0, blue = 0, red = 0, other = 0;
    int total() const { return white + cloud + green + blue + red + other; }
};
ColourCounts countColours(const cv::Mat& bgr);

// Mean position of the pixels of class `colour`; false when there are none.
bool colourCentroid(const cv::Mat& bgr, SceneColour colour, cv::Point2d& centroid);
// Whether a pixel of class `colour` lies within `radius` pixels of `at`.
bool colourNear(const cv::Mat& bgr, SceneColour colour, cv::Point at, int radius);
// Share of pixels whose colour differs by more than 24 in some channel.
double changedShare(const cv::Mat& a, const cv::Mat& b);
