// The adaptive filter: exact exponential steps, step response, lag at a known angular speed
// and the smoothing of a still, noisy direction.
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "tracking/adaptive_filter.h"
#include "tracking/head_tracker.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double frame = 1.0 / 30.0;

double angleDeg(const Vector3& a, const Vector3& b) {
    const double c = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (length(a) * length(b));
    return std::acos(std::max(-1.0, std::min(1.0, c))) * 180.0 / pi;
}

// The face direction after a yaw of `deg` degrees from facing the camera.
Vector3 yawed(double deg) {
    const double r = deg * pi / 180.0;
    return {-std::sin(r), 0.0, -std::cos(r)};
}

TEST(SmoothingFactor, IsTheExponentialStepOfTheCutoff) {
    // tau = 1 / (2 pi fc); alpha = 1 / (1 + tau / dt)
    EXPECT_NEAR(smoothingFactor(1.0, frame), 1.0 / (1.0 + 30.0 / (2 * pi)), 1e-12);
    EXPECT_NEAR(smoothingFactor(30.0 / (2 * pi), frame), 0.5, 1e-12);
    EXPECT_LT(smoothingFactor(0.3, frame), smoothingFactor(3.0, frame));
}

TEST(AdaptiveFilter, FixedCutoffStepFollowsTheExponential) {
    AdaptiveFilter f;
    f.settings = {2.0, 0.0, 0.0, 3.0, 1.0, false};
    f.step({0, 0, 0}, frame);
    const double alpha = smoothingFactor(2.0, frame);
    for (int n = 1; n <= 20; ++n) {
        const Vector3& v = f.step({100, -50, 10}, frame);
        const double share = 1.0 - std::pow(1.0 - alpha, n);
        EXPECT_NEAR(v[0], 100 * share, 1e-9) << n;
        EXPECT_NEAR(v[1], -50 * share, 1e-9) << n;
        EXPECT_NEAR(v[2], 10 * share, 1e-9) << n;
    }
}

TEST(AdaptiveFilter, FirstSampleStartsTheFilterAndBadStepsKeepIt) {
    AdaptiveFilter f;
    f.settings.unitLength = true;
    EXPECT_FALSE(f.started);
    f.step({0, 0, 0}, frame);  // a zero direction cannot start it
    EXPECT_FALSE(f.started);
    f.step({0, 0, -2}, frame);
    ASSERT_TRUE(f.started);
    EXPECT_EQ(f.value, (Vector3{0, 0, -1}));
    for (double dt : {0.0, -1.0, std::nan(""), double(INFINITY)}) {
        f.step({1, 0, 0}, dt);
        EXPECT_EQ(f.value, (Vector3{0, 0, -1})) << dt;
    }
    f.step({0, 0, 1}, frame);  // the opposite direction blends through zero
    EXPECT_NEAR(length(f.value), 1.0, 1e-12);
}

// A 30 degree turn with the tracker's direction settings: no overshoot, settled within half a second.
TEST(DirectionFilter, StepResponseSettlesWithoutOvershoot) {
    AdaptiveFilter f;
    f.settings = TrackingSettings{}.direction;
    f.step(yawed(0), frame);
    double previous = 30.0;
    int framesToOneDegree = -1;
    for (int n = 1; n <= 60; ++n) {
        const Vector3& v = f.step(yawed(30), frame);
        const double remaining = angleDeg(v, yawed(30));
        EXPECT_LE(remaining, previous + 1e-9) << n;
        EXPECT_LE(angleDeg(v, yawed(0)), 30.0 + 1e-9) << n;
        EXPECT_NEAR(length(v), 1.0, 1e-12);
        if (framesToOneDegree < 0 && remaining < 1.0) framesToOneDegree = n;
        previous = remaining;
    }
    EXPECT_GT(framesToOneDegree, 1);   // it is smoothed, not copied
    EXPECT_LE(framesToOneDegree, 15);  // and settled within half a second
}

// A head turning at a constant 60 deg/s: once the filter has caught up, the output is the
// input of at most 50 ms before.
TEST(DirectionFilter, LagAtSixtyDegreesPerSecondIsUnderFiftyMilliseconds) {
    AdaptiveFilter f;
    f.settings = TrackingSettings{}.direction;
    const double speed = 60.0;  // deg/s
    double lagSeconds = 0;
    for (int n = 0; n <= 90; ++n) {
        const double input = -45.0 + speed * n * frame;
        const Vector3& v = f.step(yawed(input), frame);
        lagSeconds = angleDeg(v, yawed(input)) / speed;
    }
    EXPECT_GT(lagSeconds, 0.0);
    EXPECT_LE(lagSeconds, 0.050);
}

// A slow steady turn trails by little more than the dead band: it is not left behind by the
// strong smoothing of a still head (a plain 0.15 Hz low-pass would trail a 20 deg/s turn by 21
// degrees). Fast turns are bounded by their lag above.
TEST(DirectionFilter, SlowTurnsTrailByLittleMoreThanTheDeadBand) {
    const AdaptiveFilterSettings settings = TrackingSettings{}.direction;
    const double deadBandDeg = settings.lagDeadBand * 180.0 / pi;
    for (double speed : {5.0, 10.0, 20.0}) {
        AdaptiveFilter f;
        f.settings = settings;
        double behind = 0;
        for (int n = 0; n <= 120; ++n) {
            const double input = -60.0 + speed * n * frame;
            behind = angleDeg(f.step(yawed(input), frame), yawed(input));
        }
        EXPECT_LE(behind, deadBandDeg + 0.5) << speed;
    }
}

// A still head whose direction scatters by ~1.5 degrees a frame: the filtered direction
// scatters at most 0.4 times as much.
TEST(DirectionFilter, StillDirectionScatterShrinks) {
    for (unsigned seed : {1u, 2u, 3u}) {
        std::mt19937_64 engine(seed);
        std::normal_distribution<double> noise(0.0, 1.5 * pi / 180.0);
        AdaptiveFilter f;
        f.settings = TrackingSettings{}.direction;
        const Vector3 truth{0.2, -0.1, -0.97};
        double raw2 = 0, filtered2 = 0;
        int counted = 0;
        for (int n = 0; n < 600; ++n) {
            const Vector3 sample{truth[0] + noise(engine), truth[1] + noise(engine), truth[2]};
            const Vector3& v = f.step(sample, frame);
            if (n < 60) continue;  // settling
            raw2 += std::pow(angleDeg(sample, truth), 2);
            filtered2 += std::pow(angleDeg(v, truth), 2);
            ++counted;
        }
        const double raw = std::sqrt(raw2 / counted), filtered = std::sqrt(filtered2 / counted);
        EXPECT_GT(raw, 1.0) << seed;
        EXPECT_LE(filtered, 0.4 * raw) << seed << ": " << filtered << " against " << raw;
    }
}

}  // namespace
