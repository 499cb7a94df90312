/*
 * Sorts screenshot pixels into colour classes and measures the result. classify decides for a
 * single pixel, and the counting, centroid and proximity functions all build on it, so a changed
 * threshold shifts all three. changedShare skips the classes and compares channels directly.
 * Images must hold 8-bit BGR pixels, as at<cv::Vec3b> does not convert.
 */
#include "screenshot_analysis.h"

#include <algorithm>
#include <cstdlib>

// The first match wins, so the order matters. With r = g = 150, b from 152 to 195 is Cloud, 196
// and up is Blue, and 150 is Other.
SceneColour classify(const cv::Vec3b& bgr) {
    const int b = bgr[0], g = bgr[1], r = bgr[2];
    if (b >= 250 && g >= 250 && r >= 250) return SceneColour::White;
    // Markers are saturated colours, also where their shading is dark.
    if (g - std::max(r, b) > 30) return SceneColour::Green;
    if (r - std::max(g, b) > 30) return SceneColour::Red;
    // The lit cloud: grey with a little more blue, up to about a tenth of its brightness.
    if (b - std::max(r, g) > 45) return SceneColour::Blue;
    if (std::abs(r - g) <= 6 && b >= r + 2) return SceneColour::Cloud;
    return SceneColour::Other;
}

ColourCounts countColours(const cv::Mat& bgr) {
    ColourCounts counts;
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x) {
            switch (classify(bgr.at<cv::Vec3b>(y, x))) {
            case SceneColour::White: ++counts.white; break;
            case SceneColour::Cloud: ++counts.cloud; break;
            case SceneColour::Green: ++counts.green; break;
            case SceneColour::Blue: ++counts.blue; break;
            case SceneColour::Red: ++counts.red; break;
            case SceneColour::Other: ++counts.other; break;
            }
        }
    return counts;
}

bool colourCentroid(const cv::Mat& bgr, SceneColour colour, cv::Point2d& centroid) {
    double sumX = 0, sumY = 0;
    int n = 0;
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x)
            if (classify(bgr.at<cv::Vec3b>(y, x)) == colour) {
                sumX += x;
                sumY += y;
                ++n;
            }
    // Without a match `centroid` keeps its old value, and the division by zero is avoided.
    if (n == 0) return false;
    centroid = {sumX / n, sumY / n};
    return true;
}

// Searches a square, not a circle: radius 5 covers 11 x 11 pixels. Positions outside the image are
// skipped, so `at` may lie beyond its edge.
bool colourNear(const cv::Mat& bgr, SceneColour colour, cv::Point at, int radius) {
    for (int y = at.y - radius; y <= at.y + radius; ++y)
        for (int x = at.x - radius; x <= at.x + radius; ++x)
            if (x >= 0 && y >= 0 && x < bgr.cols && y < bgr.rows && classify(bgr.at<cv::Vec3b>(y, x)) == colour)
                return true;
    return false;
}

double changedShare(const cv::Mat& a, const cv::Mat& b) {
    // absdiff needs equal sizes and types. A mismatch counts as fully changed, and so do two empty
    // images, which would otherwise divide zero by zero.
    if (a.size() != b.size() || a.type() != b.type() || a.empty()) return 1.0;
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    int changed = 0;
    for (int y = 0; y < difference.rows; ++y)
        for (int x = 0; x < difference.cols; ++x) {
            const cv::Vec3b d = difference.at<cv::Vec3b>(y, x);
            // One channel is enough: a difference of 24 is ignored, 25 counts the pixel once.
            if (d[0] > 24 || d[1] > 24 || d[2] > 24) ++changed;
        }
    return static_cast<double>(changed) / (difference.rows * difference.cols);
}
