#pragma once
// An adaptive low-pass filter for 3-vectors (One-Euro form): the cutoff rises with the
// filtered speed beyond a dead band, so a still input is smoothed strongly and a moving one
// follows closely.

#include <array>

using Vector3 = std::array<double, 3>;

struct AdaptiveFilterSettings {
    double minCutoffHz = 1.0;    // cutoff of a still input, Hz
    double speedGain = 0.0;      // Hz of cutoff added per unit of speed above the dead band
    double speedDeadBand = 0.0;  // speed the input's own noise reaches at rest, units per second
    double speedCutoffHz = 1.0;  // cutoff of the speed estimate, Hz
    bool unitLength = false;     // renormalise every output (face directions)
};

// Share of the new sample in an exponential step with this cutoff over dt seconds.
double smoothingFactor(double cutoffHz, double dtSeconds);

struct AdaptiveFilter {
    AdaptiveFilterSettings settings;
    bool started = false;
    Vector3 value{};     // the filtered value
    Vector3 velocity{};  // the filtered rate of change of the samples, units per second
    Vector3 lastSample{};  // the previous sample (normalised for a unit-length filter)

    // Starts over at `sample` with no velocity.
    void reset(const Vector3& sample);
    // One step towards `sample` taken dtSeconds after the previous one; returns the new value.
    // The first step starts the filter at the sample. A unit-length filter ignores a zero sample.
    const Vector3& step(const Vector3& sample, double dtSeconds);
};

double length(const Vector3& v);
