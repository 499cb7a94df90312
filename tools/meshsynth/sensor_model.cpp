/*
 * Simulates what a structured-light depth camera reads from an ideal depth image. senseDepth first
 * marks pixels the projector cannot reach and draws two smooth noise fields, then passes each lit
 * pixel through edge, grazing and hair dropouts. What survives is converted to disparity,
 * disturbed, rounded to the camera's step and converted back to millimetres. A pixel that drops
 * out on the way keeps the 0 the frame was filled with. The random draws share one engine and are
 * made in scan order, so their sequence determines the frame.
 */
#include "meshsynth/sensor_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/seeded_engine.h"

namespace {

// Marks the pixels the projector cannot light: a nearer surface lies on the ray from the
// projector, i.e. maps to the same projector column with a smaller depth.
cv::Mat projectorShadow(const cv::Mat& depth, const DepthCamera& camera, double baseline) {
    // Quarter-column bins, finer than a pixel because projector columns are fractional.
    const int subdivisions = 4;
    const double shift = camera.focal * baseline;
    // With a focal length of 525 and a baseline of 75, shift is 39375 and a surface at 300 mm
    // moves by 131.25 columns, so lowest becomes -133. A 640-wide image then needs (640 + 133 + 2)
    // * 4 = 3100 bins.
    const int lowest = -static_cast<int>(shift / 300.0) - 2;  // projector columns of the nearest surfaces
    const int bins = (camera.width - lowest + 2) * subdivisions;
    std::vector<float> nearest(static_cast<size_t>(bins));
    cv::Mat shadow = cv::Mat::zeros(depth.size(), CV_8UC1);
    auto binOf = [&](double column) {
        // Clamping keeps surfaces nearer than 300 mm, which would land left of lowest, inside the
        // array.
        return std::clamp(static_cast<int>(std::floor((column - lowest) * subdivisions)), 0, bins - 1);
    };
    for (int y = 0; y < depth.rows; ++y) {
        const float* row = depth.ptr<float>(y);
        // Each image row is lit independently, so the bins start again at infinity, meaning
        // nothing seen yet.
        std::fill(nearest.begin(), nearest.end(), std::numeric_limits<float>::infinity());
        for (int x = 0; x < depth.cols; ++x) {
            if (row[x] <= 0) continue;
            const double u = x - shift / row[x];
            double u1 = u;
            // A surface between this pixel and the next (when they are one surface) lights the
            // projector columns between them.
            if (x + 1 < depth.cols && row[x + 1] > 0 && std::abs(row[x + 1] - row[x]) < 0.03f * row[x])
                u1 = (x + 1) - shift / row[x + 1];
            // Every bin between the two columns is filled, since a gap would let light through a
            // continuous surface and leave farther pixels unshadowed.
            for (int b = binOf(std::min(u, u1)), e = binOf(std::max(u, u1)); b <= e; ++b)
                nearest[static_cast<size_t>(b)] = std::min(nearest[static_cast<size_t>(b)], row[x]);
        }
        uint8_t* out = shadow.ptr<uint8_t>(y);
        // The 2% margin keeps a surface from shadowing itself through shared bins: a pixel at 1000
        // mm stays lit behind 990 mm (limit 1009.8) but is shadowed by 900 mm (limit 918).
        for (int x = 0; x < depth.cols; ++x)
            if (row[x] > 0 && row[x] > nearest[static_cast<size_t>(binOf(x - shift / row[x]))] * 1.02f) out[x] = 1;
    }
    return shadow;
}

// Smooth noise in [0, 1): a coarse grid of uniform values upsampled.
cv::Mat coarseNoise(cv::Size size, int cell, std::mt19937_64& engine) {
    // The two extra cells make the enlarged grid cover the image despite the integer division: 640
    // / 3 + 2 = 215 cells span 645 pixels.
    cv::Mat coarse(size.height / cell + 2, size.width / cell + 2, CV_32FC1);
    for (int y = 0; y < coarse.rows; ++y)
        for (int x = 0; x < coarse.cols; ++x) coarse.at<float>(y, x) = static_cast<float>(uniform(engine, 0, 1));
    cv::Mat fine;
    cv::resize(coarse, fine, cv::Size(coarse.cols * cell, coarse.rows * cell), 0, 0, cv::INTER_LINEAR);
    return fine(cv::Rect(0, 0, size.width, size.height)).clone();
}

}  // namespace

// The draws consume the engine in this order, so reordering them changes the settings a seed
// yields. Fields not drawn here keep their defaults.
SensorSettings drawSensorSettings(std::mt19937_64& engine) {
    SensorSettings s;
    s.disparityNoise = uniform(engine, 0.04, 0.11);
    s.edgeDropout = uniform(engine, 0.15, 0.55);
    s.flyingPixels = uniform(engine, 0.05, 0.25);
    s.grazingStart = uniform(engine, 66, 78);
    s.hairDropout = uniform(engine, 0.0, 0.35);
    return s;
}

cv::Mat senseDepth(const IdealDepth& ideal, const DepthCamera& camera, const SensorSettings& s,
                   std::mt19937_64& engine) {
    const cv::Mat& depth = ideal.depth;
    cv::Mat out = cv::Mat::zeros(depth.size(), CV_16UC1);
    // Returns before any random draw, so an ideal frame leaves the engine where it was.
    if (s.ideal) {
        for (int y = 0; y < depth.rows; ++y)
            for (int x = 0; x < depth.cols; ++x) {
                const float z = depth.at<float>(y, x);
                if (z > 0 && z < 65535) out.at<uint16_t>(y, x) = static_cast<uint16_t>(std::lround(z));
            }
        return out;
    }
    const cv::Mat shadow = projectorShadow(depth, camera, s.baseline);
    const cv::Mat slowNoise = coarseNoise(depth.size(), 8, engine);
    const cv::Mat hairClumps = coarseNoise(depth.size(), 3, engine);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const double shift = camera.focal * s.baseline;
    const double grazingCos = std::cos(s.grazingStart * CV_PI / 180.0);
    // Incidence is stored as a cosine, so larger angles mean smaller values. At 88 degrees the
    // loss becomes certain.
    const double dropCos = std::cos(88.0 * CV_PI / 180.0);
    for (int y = 0; y < depth.rows; ++y) {
        for (int x = 0; x < depth.cols; ++x) {
            const float z = depth.at<float>(y, x);
            if (z <= 0 || shadow.at<uint8_t>(y, x)) continue;
            double reading = z;
            // A depth edge: the farthest neighbour differs by more than a few per cent.
            float far = z, near = z;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int yy = y + dy, xx = x + dx;
                    if (yy < 0 || xx < 0 || yy >= depth.rows || xx >= depth.cols) continue;
                    const float n = depth.at<float>(yy, xx);
                    // An empty neighbour counts as an infinitely far one: the pixel becomes an
                    // edge and may drop out, but the isfinite test below stops it from taking a
                    // mixed depth.
                    if (n <= 0) far = std::numeric_limits<float>::infinity();
                    else far = std::max(far, n), near = std::min(near, n);
                }
            const bool edge = far > z * 1.04f || near < z * 0.96f;
            if (edge) {
                // One roll picks between exclusive outcomes: with 0.35 and 0.15, below 0.35 the
                // pixel is lost, from 0.35 to 0.5 it may fly, and above that it keeps its depth.
                const double roll = uniform(engine, 0, 1);
                if (roll < s.edgeDropout) continue;
                if (roll < s.edgeDropout + s.flyingPixels && std::isfinite(far) && near < z * 0.96f)
                    reading = z + (near - z) * uniform(engine, 0.2, 0.8);
            }
            const double cosine = ideal.incidence.at<float>(y, x);
            if (cosine < grazingCos) {
                // Rises linearly in the cosine: with a start of 72 degrees, a pixel at 80 degrees
                // gets (0.309 - 0.174) / (0.309 - 0.035), about 0.49. Past 88 degrees it exceeds
                // 1.
                const double chance = (grazingCos - cosine) / (grazingCos - dropCos);
                if (uniform(engine, 0, 1) < chance) continue;
            }
            if (ideal.surface.at<uint8_t>(y, x) == static_cast<uint8_t>(Surface::hair) &&
                hairClumps.at<float>(y, x) < s.hairDropout)
                continue;
            // Disparity: correlated and white noise, then the camera's sub-pixel steps.
            double disparity = shift / reading;
            disparity += s.disparityNoise * (0.6 * gauss(engine) + 1.6 * (slowNoise.at<float>(y, x) - 0.5));
            // Equal disparity steps are coarser in depth the farther the surface: with shift 39375
            // and no noise, 4000 mm is 9.84 pixels, rounds to 9.875 and reads 3987 mm.
            disparity = std::round(disparity / s.disparityStep) * s.disparityStep;
            // Must come before the division, which a zero disparity would make infinite and a
            // negative one would turn into a negative depth.
            if (disparity <= 0) continue;
            reading = shift / disparity;
            if (reading < s.nearest || reading > s.farthest) continue;
            out.at<uint16_t>(y, x) = static_cast<uint16_t>(std::lround(reading));
        }
    }
    return out;
}
