/*
 * Rates splits from running sums instead of from the patches themselves. Patches are added one at
 * a time or as whole partial sums, and entropies, means and variances are then derived from the
 * totals without another pass over the data. splitCost combines the two children's statistics into
 * one number.
 */
#include "train/split_statistics.h"

#include <cmath>

namespace {

// Index pairs of the upper triangle of a 3x3 matrix.
constexpr int tri[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};

// Half the log determinant of one 3x3 covariance: block 0 is the offsets, block 1 the angles. It
// needs heads above 0 and a positive epsilon.
double halfLogDetCovariance(const SplitStatistics& s, int block, double epsilon) {
    double c[3][3];
    const double n = s.heads;
    for (int k = 0; k < 6; ++k) {
        const int i = tri[k][0], j = tri[k][1];
        const double mi = s.sum[3 * block + i] / n, mj = s.sum[3 * block + j] / n;
        double v = s.squares[6 * block + k] / n - mi * mj;
        // Rounding can leave a variance slightly below 0, so it is cut at 0 before epsilon is
        // added.
        if (i == j) v = std::max(v, 0.0) + epsilon;
        c[i][j] = c[j][i] = v;
    }
    const double det = c[0][0] * (c[1][1] * c[2][2] - c[1][2] * c[2][1]) -
                       c[0][1] * (c[1][0] * c[2][2] - c[1][2] * c[2][0]) +
                       c[0][2] * (c[1][0] * c[2][1] - c[1][1] * c[2][0]);
    // The determinant that epsilon alone gives when the heads do not vary at all. It keeps the
    // logarithm finite if rounding pushes the determinant to 0 or below.
    const double floor = epsilon * epsilon * epsilon;
    return 0.5 * std::log(std::max(det, floor));
}

}  // namespace

// A non-head patch only raises the count; its target is ignored.
void SplitStatistics::add(const PatchTarget& t, bool head) {
    count += 1;
    if (!head) return;
    heads += 1;
    for (int k = 0; k < 6; ++k) sum[k] += t[k];
    for (int block = 0; block < 2; ++block)
        for (int k = 0; k < 6; ++k)
            squares[6 * block + k] += static_cast<double>(t[3 * block + tri[k][0]]) * t[3 * block + tri[k][1]];
}

void SplitStatistics::add(const SplitStatistics& o) {
    count += o.count;
    heads += o.heads;
    for (int k = 0; k < 6; ++k) sum[k] += o.sum[k];
    for (int k = 0; k < 12; ++k) squares[k] += o.squares[k];
}

// Empty and pure sets give 0, and the two tests avoid log(0). One head patch in four gives about
// 0.56.
double SplitStatistics::classEntropy() const {
    if (count <= 0) return 0.0;
    const double p = heads / count;
    double h = 0.0;
    if (p > 0) h -= p * std::log(p);
    if (p < 1) h -= (1 - p) * std::log(1 - p);
    return h;
}

double SplitStatistics::regressionEntropy(double epsilon, double angleWeight) const {
    // A single head patch has no spread to measure, so it adds nothing to the cost.
    if (heads < 2) return 0.0;
    return halfLogDetCovariance(*this, 0, epsilon) + angleWeight * halfLogDetCovariance(*this, 1, epsilon);
}

// All zeros when there are no head patches.
PatchTarget SplitStatistics::meanTarget() const {
    PatchTarget m{};
    if (heads <= 0) return m;
    for (int k = 0; k < 6; ++k) m[k] = static_cast<float>(sum[k] / heads);
    return m;
}

namespace {

double blockTrace(const SplitStatistics& s, int block) {
    if (s.heads <= 0) return 0.0;
    double trace = 0.0;
    // Positions 0, 3 and 5 of the packed triangle are the diagonal, the three variances.
    for (int i : {0, 3, 5}) {
        const double mean = s.sum[3 * block + tri[i][0]] / s.heads;
        trace += std::max(0.0, s.squares[6 * block + i] / s.heads - mean * mean);
    }
    return trace;
}

}  // namespace

double SplitStatistics::offsetTrace() const { return blockTrace(*this, 0); }
double SplitStatistics::angleTrace() const { return blockTrace(*this, 1); }

// The children must hold at least one patch between them, as n divides the cost. With 10 heads
// among 40 patches on the left and none among 60 on the right, the class part is 40 x 0.56 / 100,
// about 0.22.
double splitCost(const SplitStatistics& left, const SplitStatistics& right, double regressionWeight, double epsilon,
                 double angleWeight) {
    const double n = left.count + right.count;
    double cost = (left.count * left.classEntropy() + right.count * right.classEntropy()) / n;
    // At weight 0 the determinants are not computed at all.
    if (regressionWeight > 0)
        cost += regressionWeight *
                (left.heads * left.regressionEntropy(epsilon, angleWeight) +
                 right.heads * right.regressionEntropy(epsilon, angleWeight)) / n;
    return cost;
}
