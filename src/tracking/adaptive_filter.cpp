/*
 * Each step first updates the smoothed residual and velocity, then derives a cutoff from the
 * residual and moves the value towards the sample by the share which that cutoff gives. The
 * velocity does not affect the output; it is kept for callers that predict motion.
 */
#include "tracking/adaptive_filter.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;

bool normalise(Vector3& v) {
    const double n = length(v);
    // Written as a negated comparison so that NaN fails too. On failure v is left unchanged.
    if (!(n > 0.0) || !std::isfinite(n)) return false;
    for (double& c : v) c /= n;
    return true;
}

}  // namespace

double length(const Vector3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

double smoothingFactor(double cutoffHz, double dtSeconds) {
    // For 1 Hz and a step of 1/30 s, rc is 0.159 s and the share is 1 / (1 + 4.77) = 0.17. A
    // longer step gives a larger share.
    const double rc = 1.0 / (2.0 * pi * cutoffHz);
    return 1.0 / (1.0 + rc / dtSeconds);
}

void AdaptiveFilter::reset(const Vector3& sample) {
    value = sample;
    if (settings.unitLength && !normalise(value)) {
        started = false;
        return;
    }
    lastSample = value;
    residual = {0.0, 0.0, 0.0};
    velocity = {0.0, 0.0, 0.0};
    started = true;
}

double AdaptiveFilter::cutoffHz() const {
    // With a minimum of 1 Hz, a gain of 4 and a dead band of 2, a residual of length 3 gives 1 + 4
    // * 1 = 5 Hz, while one up to 2 stays at 1 Hz.
    return settings.minCutoffHz + settings.lagGain * std::max(0.0, length(residual) - settings.lagDeadBand);
}

const Vector3& AdaptiveFilter::step(const Vector3& sample, double dtSeconds) {
    Vector3 x = sample;
    if (settings.unitLength && !normalise(x)) return value;
    if (!started) {
        reset(x);
        return value;
    }
    if (!(dtSeconds > 0.0) || !std::isfinite(dtSeconds)) return value;
    const double residualAlpha = smoothingFactor(settings.lagCutoffHz, dtSeconds);
    const double speedAlpha = smoothingFactor(settings.speedCutoffHz, dtSeconds);
    for (int k = 0; k < 3; ++k) {
        residual[k] += residualAlpha * ((x[k] - value[k]) - residual[k]);
        velocity[k] += speedAlpha * ((x[k] - lastSample[k]) / dtSeconds - velocity[k]);
    }
    const double alpha = smoothingFactor(cutoffHz(), dtSeconds);
    Vector3 next;
    for (int k = 0; k < 3; ++k) next[k] = value[k] + alpha * (x[k] - value[k]);
    // Stored before the blend can be rejected, so the next velocity still spans a single step.
    lastSample = x;
    // Opposite unit vectors blend to zero; keep the old value for that one step.
    if (settings.unitLength && !normalise(next)) return value;
    value = next;
    return value;
}
