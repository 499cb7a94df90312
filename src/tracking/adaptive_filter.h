#pragma once
// An adaptive low-pass filter for 3-vectors, of the One-Euro kind: a first-order low-pass
// whose cutoff rises while the input moves away from the output. Motion is measured by the
// smoothed residual (input minus output) rather than by the noisy frame-to-frame speed, so a
// still input is smoothed strongly and a moving one, even a slow one, is followed closely.

#include <array>

using Vector3 = std::array<double, 3>;

struct AdaptiveFilterSettings {
    double minCutoffHz = 1.0;    // cutoff while the input holds still, Hz
    double lagGain = 0.0;        // Hz of cutoff added per unit of smoothed residual beyond the dead band
    double lagDeadBand = 0.0;    // smoothed residual that the input's own noise reaches at rest, units
    double lagCutoffHz = 3.0;    // cutoff of the residual's smoothing, Hz
    double speedCutoffHz = 1.0;  // cutoff of the velocity estimate, Hz
    bool unitLength = false;     // renormalise every output (face directions)
};

// Share of the new sample in an exponential step with this cutoff over dt seconds.
double smoothingFactor(double cutoffHz, double dtSeconds);

struct AdaptiveFilter {
    AdaptiveFilterSettings settings;
    bool started = false;
    Vector3 value{};       // the filtered value
    Vector3 residual{};    // the smoothed difference between the samples and the value
    Vector3 velocity{};    // the smoothed rate of change of the samples, units per second
    Vector3 lastSample{};  // the previous sample (normalised for a unit-length filter)

    // Starts over at `sample`, at rest.
    void reset(const Vector3& sample);
    // One step towards `sample` taken dtSeconds after the previous one; returns the new value.
    // The first step starts the filter at the sample. A unit-length filter ignores a zero
    // sample; a step whose time is not positive and finite changes nothing.
    const Vector3& step(const Vector3& sample, double dtSeconds);
    // The cutoff the next step would use, Hz.
    double cutoffHz() const;
};

double length(const Vector3& v);
