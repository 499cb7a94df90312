// The evaluator's tracking figures: identity counts, still-head jitter and direction lag.
#include <cmath>

#include <gtest/gtest.h>

#include "eval/tracking_figures.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// Unit vector for a yaw in degrees, with y held at 0. Yaw 0 gives (0, 0, -1) and yaw 90 gives (-1,
// 0, 0), so the angle between two results is the difference of their yaws.
Vector3 yawed(double deg) { return {-std::sin(deg * pi / 180), 0.0, -std::cos(deg * pi / 180)}; }

// Both directions start at yaw 0. A test that measures jitter or lag has to overwrite them.
TrackedSample sample(int frame, int person, int64_t id) {
    TrackedSample s;
    s.frame = frame;
    s.person = person;
    s.id = id;
    s.rawDirection = s.smoothedDirection = yawed(0);
    return s;
}

struct IdentityCase {
    const char* name;
    std::vector<std::vector<int64_t>> idsOfPeople;  // per person, its id in frames 0, 1, ...
    IdentityCounts expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// IdentityCase. Without it a failing case is printed as raw bytes.
void PrintTo(const IdentityCase& c, std::ostream* os) { *os << c.name; }

class CountIdentities : public testing::TestWithParam<IdentityCase> {};

TEST_P(CountIdentities, CountsIdsSwitchesAndFragments) {
    std::vector<TrackedSample> samples;
    // Samples are grouped by person, so the list restarts at frame 0 for the second person and is
    // not in frame order.
    for (size_t p = 0; p < GetParam().idsOfPeople.size(); ++p)
        for (size_t f = 0; f < GetParam().idsOfPeople[p].size(); ++f)
            samples.push_back(sample(static_cast<int>(f), static_cast<int>(p), GetParam().idsOfPeople[p][f]));
    const IdentityCounts c = countIdentities(samples);
    EXPECT_EQ(c.ids, GetParam().expected.ids);
    EXPECT_EQ(c.switches, GetParam().expected.switches);
    EXPECT_EQ(c.fragmentations, GetParam().expected.fragmentations);
}

// Id 0 marks an unconfirmed frame. The ids 1, 2, 1 change twice but add one id beyond the first,
// which tells the last two expected counts apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, CountIdentities,
    testing::Values(IdentityCase{"nobody", {}, {0, 0, 0}},
                    IdentityCase{"one steady id", {{1, 1, 1, 1}}, {1, 0, 0}},
                    IdentityCase{"unconfirmed frames do not count", {{0, 0, 1, 0, 1}}, {1, 0, 0}},
                    IdentityCase{"a new id after a loss", {{1, 1, 0, 2, 2}}, {2, 1, 1}},
                    IdentityCase{"back to the first id", {{1, 2, 1}}, {2, 2, 1}},
                    IdentityCase{"two people keep theirs", {{1, 1, 1}, {2, 2, 2}}, {2, 0, 0}},
                    IdentityCase{"two people swap", {{1, 1, 2, 2}, {2, 2, 1, 1}}, {2, 2, 2}}));

TEST(StillJitter, RmsAboutTheMeanOverLongStillRunsAfterSettling) {
    std::vector<FrameLabels> labels;
    std::vector<TrackedSample> samples;
    // 61 still frames (46 after settling, as many +1 as -1), then 20 frames turning 1 degree
    // a frame: only the still run counts.
    for (int f = 0; f < 81; ++f) {
        const double yaw = f < 61 ? 0.0 : f - 60.0;
        LabelledHead head;
        head.centre = {0, 0, 1000};
        head.angles = {0, static_cast<float>(yaw), 0};
        labels.push_back({f, {head}});
        TrackedSample s = sample(f, 0, 1);
        // An alternating sign puts samples equally far on both sides of the mean, so the expected
        // RMS is the amplitude itself.
        const double wobble = f % 2 == 0 ? 1.0 : -1.0;
        s.rawDirection = yawed(yaw + wobble);
        s.smoothedDirection = yawed(yaw + 0.1 * wobble);
        // The raw centre moves along x and the smoothed one along y, with different amplitudes, so
        // mixing up the two series would show.
        s.rawCentre = {3.0 * wobble, 0, 1000};
        s.smoothedCentre = {0, 4.0 * wobble, 1000};
        samples.push_back(s);
    }
    const Jitter j = stillJitter(samples, labels);
    // The RMS values below need an even number of counted frames. With 45 the mean would shift by
    // 1/45 and the RMS drop to about 0.99975, outside the tolerance.
    EXPECT_EQ(j.frames, 61 - stillSettleFrames);
    EXPECT_NEAR(j.rawDirectionDeg, 1.0, 1e-6);
    EXPECT_NEAR(j.smoothedDirectionDeg, 0.1, 1e-6);
    EXPECT_NEAR(j.rawCentreMm, 3.0, 1e-9);
    EXPECT_NEAR(j.smoothedCentreMm, 4.0, 1e-9);

    // A run shorter than minStillFrames counts nothing.
    labels.resize(minStillFrames - 1);
    samples.resize(minStillFrames - 1);
    EXPECT_EQ(stillJitter(samples, labels).frames, 0);
}

TEST(DirectionLag, FindsTheDelayOfEachSeries) {
    std::vector<FrameLabels> labels;
    std::vector<TrackedSample> samples;
    const double degreesPerFrame = 2.0;  // 60 deg/s at 30 fps
    for (int f = 0; f < 60; ++f) {
        LabelledHead head;
        head.centre = {0, 0, 1000};
        head.angles = {0, static_cast<float>(-60 + degreesPerFrame * f), 0};
        labels.push_back({f, {head}});
        TrackedSample s = sample(f, 0, 1);
        s.rawDirection = labelDirection(head);
        // 1.5 frames at 2 degrees a frame is 3 degrees behind, and 1.5 / 30 s is 50 ms. An
        // estimate in whole frames would give 33 or 67 ms and fail.
        s.smoothedDirection = yawed(-60 + degreesPerFrame * (f - 1.5));  // 50 ms behind
        samples.push_back(s);
    }
    const Lag lag = directionLag(samples, labels, 30.0);
    EXPECT_EQ(lag.frames, 59);  // frame 0 has no earlier label to have moved from
    EXPECT_NEAR(lag.rawMs, 0.0, 2.0);
    EXPECT_NEAR(lag.smoothedMs, 50.0, 2.0);
}

TEST(TrackingFigures, SummaryHasNullsWithoutStillOrMovingFrames) {
    TrackingFigures figures;
    HeadTracker tracker;
    // One frame without heads: counts come out as 0, while averages have nothing to divide by and
    // must be null.
    figures.addFrame({}, {}, tracker);
    const nlohmann::json s = figures.summary(30.0);
    EXPECT_EQ(s["ids"], 0);
    EXPECT_TRUE(s["still_direction_rms_deg"]["raw"].is_null());
    EXPECT_TRUE(s["direction_lag_ms"]["smoothed"].is_null());
    EXPECT_TRUE(s["smoothed_direction_error_deg"]["mean"].is_null());
}

}  // namespace
