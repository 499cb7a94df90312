#pragma once
// Sums over a set of patches from which the split quality is computed.

#include <array>

#include "train/patch_set.h"

struct SplitStatistics {
    double count = 0;
    double heads = 0;
    std::array<double, 6> sum{};     // head patches: offsets, then angles
    std::array<double, 12> squares{}; // head patches: upper triangles of the offset and angle outer products

    void add(const PatchTarget& t, bool head);
    void add(const SplitStatistics& other);

    // Binary entropy of the head / non-head proportions (nats).
    double classEntropy() const;
    // Gaussian entropy of the head patches' offsets plus `angleWeight` times that of their
    // angles, up to constants: 0.5 log det of each 3x3 covariance (`epsilon` added to the diagonal).
    double regressionEntropy(double epsilon, double angleWeight = 1.0) const;
    // Mean offset and angles and the trace of the offset covariance of the head patches.
    PatchTarget meanTarget() const;
    double offsetTrace() const;
    double angleTrace() const;
};

// Cost of a split (lower is better): the children's class entropies weighted by their share
// of patches plus, weighted by `regressionWeight`, their regression entropies (the angle part
// weighted by `angleWeight`) weighted by their share of head patches.
double splitCost(const SplitStatistics& left, const SplitStatistics& right, double regressionWeight, double epsilon,
                 double angleWeight);
