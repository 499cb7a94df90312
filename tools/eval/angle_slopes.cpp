/*
 * Collects pairs of labelled and estimated angles from matched heads and fits a line to each
 * combination of axes. addFrame appends to both arrays together, so index n means the same head in
 * all six vectors; slopes() and summary() compute from everything gathered so far.
 */
#include "eval/angle_slopes.h"

#include <cmath>
#include <limits>

#include "eval/head_matching.h"

// Divides the co-variation of x and y by the variation of x, both about their means: x {0, 10, 20}
// with y {0, 8, 16} gives 160 / 200 = 0.8.
double leastSquaresSlope(const std::vector<double>& x, const std::vector<double>& y, double minSpread) {
    const size_t n = std::min(x.size(), y.size());
    if (n < 2) return std::numeric_limits<double>::quiet_NaN();
    double mx = 0, my = 0;
    for (size_t i = 0; i < n; ++i) mx += x[i], my += y[i];
    mx /= static_cast<double>(n), my /= static_cast<double>(n);
    double sxx = 0, sxy = 0;
    for (size_t i = 0; i < n; ++i) sxx += (x[i] - mx) * (x[i] - mx), sxy += (x[i] - mx) * (y[i] - my);
    // The negated comparison also rejects a NaN spread; the zero test still guards the division
    // when minSpread is 0.
    if (!(sxx / static_cast<double>(n) >= minSpread * minSpread) || sxx == 0) return std::numeric_limits<double>::quiet_NaN();
    return sxy / sxx;
}

void AngleSlopes::addFrame(const std::vector<HeadPose>& estimates, const std::vector<LabelledHead>& heads) {
    for (const HeadMatch& m : matchHeads(estimates, heads, matchRadius)) {
        const HeadPose& e = estimates[static_cast<size_t>(m.estimate)];
        const LabelledHead& h = heads[static_cast<size_t>(m.head)];
        for (size_t k = 0; k < 3; ++k) {
            labelled[k].push_back(h.angles[k]);
            estimated[k].push_back(e[3 + k]);
        }
    }
}

std::array<std::array<double, 3>, 3> AngleSlopes::slopes() const {
    std::array<std::array<double, 3>, 3> s{};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) s[i][j] = leastSquaresSlope(labelled[i], estimated[j]);
    return s;
}

nlohmann::json AngleSlopes::summary() const {
    static const char* const names[3] = {"pitch", "yaw", "roll"};
    const auto s = slopes();
    nlohmann::json out;
    for (size_t i = 0; i < 3; ++i) {
        // The spread test looks only at labelled angle i, so the diagonal entry stands for its
        // whole row.
        if (std::isnan(s[i][i])) {
            out[names[i]] = nullptr;
            continue;
        }
        for (size_t j = 0; j < 3; ++j) out[names[i]][names[j]] = s[i][j];
    }
    return out;
}
