/*
 * Degrades an ideal rendered depth image as a projector-and-camera sensor would, or just rounds
 * it. The lost pixels are first gathered in one mask, by shadow, depth edge and speckle; the final
 * pass leaves those at 0 and sends the rest through a noisy, rounded disparity and back to
 * millimetres. One random engine runs through the steps, so their order and number of draws decide
 * the result for a given seed.
 */
#include "synth/depth_artifacts.h"

#include <cmath>

namespace {

// Marks the pixels the projector cannot light: along a row, a surface is in shadow when a
// nearer surface to its right covers it as seen from the projector (which sits to the right).
void castShadows(const cv::Mat& depth, const PinholeCamera& camera, double baseline, cv::Mat& missing) {
    for (int r = 0; r < depth.rows; ++r) {
        double nearestProjectorColumn = std::numeric_limits<double>::infinity();
        for (int c = depth.cols - 1; c >= 0; --c) {
            const double z = depth.at<double>(r, c);
            if (z <= 0) continue;
            // Example with focal x baseline = 42000: a surface at column 100 and 1000 mm maps to
            // projector column 58. Background at 2000 mm shifts by 21, so columns 99 to 80 map to
            // 78 to 59 and lie in shadow, while column 79 maps to 58 and is lit.
            const double projectorColumn = c - camera.focal * baseline / z;
            if (projectorColumn > nearestProjectorColumn + 0.5)
                missing.at<uint8_t>(r, c) = 1;
            else
                nearestProjectorColumn = std::min(nearestProjectorColumn, projectorColumn);
        }
    }
}

void dropEdges(const cv::Mat& depth, const ArtifactSettings& s, std::mt19937_64& engine, cv::Mat& missing) {
    std::bernoulli_distribution drop(s.edgeDropRate);
    for (int r = 0; r < depth.rows; ++r) {
        for (int c = 0; c < depth.cols; ++c) {
            const double z = depth.at<double>(r, c);
            bool edge = false;
            for (auto [dr, dc] : {std::pair{0, 1}, {0, -1}, {1, 0}, {-1, 0}}) {
                const int rr = r + dr, cc = c + dc;
                if (rr < 0 || cc < 0 || rr >= depth.rows || cc >= depth.cols) continue;
                const double zn = depth.at<double>(rr, cc);
                if (z > 0 && (zn <= 0 || std::abs(zn - z) > s.edgeJump)) edge = true;
            }
            if (edge && drop(engine)) missing.at<uint8_t>(r, c) = 1;
        }
    }
}

void dropSpeckles(const ArtifactSettings& s, std::mt19937_64& engine, cv::Mat& missing) {
    std::uniform_int_distribution<int> row(0, missing.rows - 1), col(0, missing.cols - 1), radius(1, 3);
    const int blobs = std::poisson_distribution<int>(s.speckleBlobs)(engine);
    for (int i = 0; i < blobs; ++i) {
        const int r0 = row(engine), c0 = col(engine), rad = radius(engine);
        for (int r = std::max(0, r0 - rad); r <= std::min(missing.rows - 1, r0 + rad); ++r)
            for (int c = std::max(0, c0 - rad); c <= std::min(missing.cols - 1, c0 + rad); ++c)
                if ((r - r0) * (r - r0) + (c - c0) * (c - c0) <= rad * rad) missing.at<uint8_t>(r, c) = 1;
    }
    std::bernoulli_distribution speckle(s.speckleRate);
    for (int r = 0; r < missing.rows; ++r)
        for (int c = 0; c < missing.cols; ++c)
            if (speckle(engine)) missing.at<uint8_t>(r, c) = 1;
}

}  // namespace

cv::Mat applyDepthArtifacts(const RenderedDepth& rendered, const PinholeCamera& camera, const ArtifactSettings& s,
                            std::mt19937_64& engine) {
    const cv::Mat& depth = rendered.depth;
    cv::Mat missing = cv::Mat::zeros(depth.size(), CV_8UC1);
    if (s.shadows) castShadows(depth, camera, s.baseline, missing);
    dropEdges(depth, s, engine, missing);
    dropSpeckles(s, engine, missing);

    // Depth comes from a disparity measured in sub-pixel steps: noise and rounding there
    // make the depth error grow with the square of the distance.
    const double scale = camera.focal * s.baseline * s.subpixels;
    std::normal_distribution<double> noise(0.0, s.disparityNoise);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    cv::Mat out = cv::Mat::zeros(depth.size(), CV_16UC1);
    for (int r = 0; r < depth.rows; ++r) {
        for (int c = 0; c < depth.cols; ++c) {
            const double z = depth.at<double>(r, c);
            // Both numbers are drawn before the pixel can be skipped, so that a lost pixel does
            // not shift the noise of those after it.
            const double n = noise(engine);
            const double u = unit(engine);
            if (z <= 0 || missing.at<uint8_t>(r, c)) continue;
            if (z < s.minRange || z > s.maxRange) continue;
            const double facing = rendered.facing.at<double>(r, c);
            // With the default 0.12, a facing below 0.12 gives nothing, one from 0.12 to 0.24 is
            // lost half the time, and above that the pixel stays.
            if (facing < s.grazingFacing || (facing < 2 * s.grazingFacing && u < 0.5)) continue;
            // With a scale of 336000, 1000 mm is step 336 and the next step, 335, reads 1003 mm;
            // 4000 mm is step 84, and step 83 reads 4048 mm.
            const double disparity = std::round(scale / z + n);
            // Noise can push a far reading to zero steps or below, which would divide by zero or
            // give a negative depth.
            if (disparity < 1) continue;
            const double measured = std::round(scale / disparity);
            if (measured > 0 && measured < 65535) out.at<uint16_t>(r, c) = static_cast<uint16_t>(measured);
        }
    }
    return out;
}

cv::Mat cleanDepth(const RenderedDepth& rendered) {
    cv::Mat out = cv::Mat::zeros(rendered.depth.size(), CV_16UC1);
    for (int r = 0; r < out.rows; ++r)
        for (int c = 0; c < out.cols; ++c) {
            const double z = std::round(rendered.depth.at<double>(r, c));
            // Depths that round to 0 or reach 65535 stay at 0, the value for no reading.
            if (z > 0 && z < 65535) out.at<uint16_t>(r, c) = static_cast<uint16_t>(z);
        }
    return out;
}
