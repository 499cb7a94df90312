/*
 * Draws five error histograms and a block of totals on one white image and writes it to disk.
 * writeErrorPlot lays the panels out on a grid of three columns and two rows, drawHistogram fills
 * one cell, and the free sixth cell takes the counts.
 */
#include "eval/error_plot.h"

#include <algorithm>
#include <cstdio>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// Borrows the values, so the totals they belong to must outlive the panel.
struct Panel {
    const char* title;
    const std::vector<double>* values;
    double range;  // upper end of the histogram; larger values land in the last bin
};

void drawHistogram(cv::Mat& image, const cv::Rect& area, const Panel& panel) {
    constexpr int bins = 30;
    std::vector<int> counts(bins, 0);
    // With a range of 45 a bin is 1.5 wide: 10 gives 6.67 and goes to bin 6, while 60 gives 40 and
    // is clamped to bin 29.
    for (double v : *panel.values) counts[static_cast<size_t>(std::clamp(static_cast<int>(v / panel.range * bins), 0, bins - 1))]++;
    // At least 1, so that an empty sample does not divide by zero below.
    const int highest = std::max(1, *std::max_element(counts.begin(), counts.end()));
    // The margins leave room for the two text lines above and the axis labels below; a 400 x 300
    // cell keeps a plot of 340 x 220.
    const cv::Rect plot(area.x + 40, area.y + 40, area.width - 60, area.height - 80);
    cv::rectangle(image, plot, cv::Scalar(180, 180, 180), 1);
    const double barWidth = static_cast<double>(plot.width) / bins;
    for (int b = 0; b < bins; ++b) {
        // Bars are scaled to the fullest bin of their own panel, so heights cannot be compared
        // between panels.
        const int h = static_cast<int>(static_cast<double>(counts[static_cast<size_t>(b)]) / highest * plot.height);
        const cv::Point p0(plot.x + static_cast<int>(b * barWidth) + 1, plot.y + plot.height - h);
        const cv::Point p1(plot.x + static_cast<int>((b + 1) * barWidth) - 1, plot.y + plot.height);
        // A filled rectangle of height 0 would still paint a row of pixels, so empty bins are
        // skipped. A bin so small beside the highest that its height truncates to 0 is not drawn
        // either.
        if (h > 0) cv::rectangle(image, p0, p1, cv::Scalar(200, 120, 40), cv::FILLED);
    }
    char text[128];
    cv::putText(image, panel.title, {area.x + 10, area.y + 16}, cv::FONT_HERSHEY_SIMPLEX, 0.45, cv::Scalar(0, 0, 0), 1, cv::LINE_AA);
    // describe() needs at least one value.
    if (panel.values->empty()) {
        std::snprintf(text, sizeof text, "no matched heads");
    } else {
        const Distribution d = describe(*panel.values);
        std::snprintf(text, sizeof text, "mean %.1f  median %.1f  p90 %.1f", d.mean, d.median, d.p90);
    }
    cv::putText(image, text, {area.x + 10, area.y + 33}, cv::FONT_HERSHEY_SIMPLEX, 0.4, cv::Scalar(60, 60, 60), 1, cv::LINE_AA);
    std::snprintf(text, sizeof text, "0");
    cv::putText(image, text, {plot.x, plot.y + plot.height + 16}, cv::FONT_HERSHEY_SIMPLEX, 0.4, cv::Scalar(0, 0, 0), 1, cv::LINE_AA);
    std::snprintf(text, sizeof text, "%g+", panel.range);
    cv::putText(image, text, {plot.x + plot.width - 30, plot.y + plot.height + 16}, cv::FONT_HERSHEY_SIMPLEX, 0.4,
                cv::Scalar(0, 0, 0), 1, cv::LINE_AA);
}

}  // namespace

bool writeErrorPlot(const std::string& path, const EvaluationTotals& t, std::string& error) {
    const Panel panels[] = {{"centre error (mm)", &t.centre, 100.0},
                            {"direction error (deg)", &t.direction, 45.0},
                            {"pitch error (deg)", &t.pitch, 45.0},
                            {"yaw error (deg)", &t.yaw, 45.0},
                            {"roll error (deg)", &t.roll, 45.0}};
    cv::Mat image(600, 1200, CV_8UC3, cv::Scalar(255, 255, 255));
    // Panel 4, for example, goes to column 1, row 1, at (400, 300).
    for (int i = 0; i < 5; ++i) drawHistogram(image, cv::Rect((i % 3) * 400, (i / 3) * 300, 400, 300), panels[i]);
    char text[160];
    std::snprintf(text, sizeof text, "frames %d  heads %d  found %d", t.frames, t.heads, t.found);
    cv::putText(image, text, {830, 440}, cv::FONT_HERSHEY_SIMPLEX, 0.45, cv::Scalar(0, 0, 0), 1, cv::LINE_AA);
    std::snprintf(text, sizeof text, "false detections %d  fps %.1f", t.falseDetections,
                  t.estimationMs > 0 ? 1000.0 * t.frames / t.estimationMs : 0.0);
    cv::putText(image, text, {830, 465}, cv::FONT_HERSHEY_SIMPLEX, 0.45, cv::Scalar(0, 0, 0), 1, cv::LINE_AA);
    bool written = false;
    // imwrite can report failure by returning false or by throwing, for instance on an unknown
    // file extension; both end in the same error message.
    try {
        written = cv::imwrite(path, image);
    } catch (const cv::Exception&) {
        written = false;
    }
    if (!written) error = path + ": cannot write the plot";
    return written;
}
