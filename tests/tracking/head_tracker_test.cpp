// Tracks: confirmation, ids, misses, crossings and bad input.
#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include "tracking/head_tracker.h"

namespace {

// Seconds between updates at 30 frames per second; a head that moves 30 mm per update therefore
// walks at 900 mm/s.
constexpr double frame = 1.0 / 30.0;
// Unit vector towards the camera, which looks along +z.
const Vector3 facing{0, 0, -1};

// Position is in millimetres. The equal default of 50 votes means that heads built without a count
// tie on votes.
HeadDetection head(double x, double y = 0, double z = 1000, int votes = 50) { return {{x, y, z}, facing, votes}; }

std::vector<int64_t> shownIds(const HeadTracker& tracker) {
    std::vector<int64_t> ids;
    for (const TrackedHead& h : tracker.shownHeads()) ids.push_back(h.id);
    return ids;
}

TEST(HeadTracker, ShowsATrackOnlyOnceConfirmed) {
    HeadTracker tracker;
    // The count comes from the settings, so the test follows a changed default. With a value below
    // 2 the loop would not run and the hidden phase would go untested.
    const int confirm = tracker.settings().confirmFrames;
    ASSERT_GE(confirm, 2);
    for (int n = 1; n < confirm; ++n) {
        tracker.update({head(0)}, n * frame);
        EXPECT_TRUE(tracker.shownHeads().empty()) << n;
        ASSERT_EQ(tracker.tracks().size(), 1u);
        // The unconfirmed track already takes the detection: `trackOfHead` holds, for each head
        // passed in, an index into `tracks()`, or -1 for none.
        EXPECT_EQ(tracker.trackOfHead(), std::vector<int>{0});
    }
    tracker.update({head(0)}, confirm * frame);
    const std::vector<TrackedHead> shown = tracker.shownHeads();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, 1);
    EXPECT_EQ(shown[0].votes, 50);
    EXPECT_EQ(shown[0].missedFrames, 0);
}

TEST(HeadTracker, OneFrameFalseHeadsNeverGetAnId) {
    HeadTracker tracker;
    for (int n = 0; n < 30; ++n) {
        // A steady head and, every other frame, a false one somewhere new.
        std::vector<HeadDetection> heads{head(0)};
        // False heads appear at x = -600, -520, ... 520, each seen in one frame only. With y = 300
        // they stay over 300 mm from the steady head, so they cannot be taken for it.
        if (n % 2 == 0) heads.push_back(head(-600 + 40 * n, 300));
        tracker.update(heads, n * frame);
    }
    EXPECT_EQ(shownIds(tracker), std::vector<int64_t>{1});
}

// The estimator may find one head twice, a few cm apart: the finding of fewer votes joins no
// track, while two heads side by side keep a track each.
TEST(HeadTracker, AHeadFoundTwiceIsOneHead) {
    HeadTracker tracker;
    for (int n = 0; n < 10; ++n) {
        // The weaker finding is listed first, so the choice has to come from the votes (200
        // against 90) and not from the order of the input.
        tracker.update({head(0, 30, 1900, 90), head(0, 0, 1900, 200), head(600)}, n * frame);
        EXPECT_EQ(tracker.trackOfHead()[0], -1) << n;
        EXPECT_GE(tracker.trackOfHead()[1], 0) << n;
    }
    const std::vector<TrackedHead> shown = tracker.shownHeads();
    ASSERT_EQ(shown.size(), 2u);
    // The weaker finding lies at y = 30, so a centre near 0 shows that it was not blended into the
    // track.
    EXPECT_NEAR(shown[0].centre[1], 0, 1);
    EXPECT_EQ(shown[0].votes, 200);

    HeadTracker sideBySide, tie;
    for (int n = 0; n < 10; ++n) {
        // Heads 150 mm apart are two people even though their votes differ, while 40 mm apart is
        // one head found twice. On equal votes the earlier one in the list wins, hence {0, -1} for
        // `tie`.
        sideBySide.update({head(-75), head(75, 0, 1000, 80)}, n * frame);
        tie.update({head(0), head(40)}, n * frame);
    }
    EXPECT_EQ(shownIds(sideBySide), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(tie.trackOfHead(), (std::vector<int>{0, -1}));
}

TEST(HeadTracker, TrackSurvivesAFewMissedFramesWithItsId) {
    HeadTracker tracker;
    const int maxMissed = tracker.settings().maxMissedFrames;
    // `n` runs on through all phases, so both the time and the 5 mm per frame walk continue during
    // the gap.
    int n = 0;
    for (; n < 10; ++n) tracker.update({head(5.0 * n)}, n * frame);
    const std::vector<TrackedHead> before = tracker.shownHeads();
    ASSERT_EQ(before.size(), 1u);
    // The limit is inclusive: a track missed exactly `maxMissed` times is still shown.
    for (int missed = 1; missed <= maxMissed; ++missed, ++n) {
        tracker.update({}, n * frame);
        const std::vector<TrackedHead> shown = tracker.shownHeads();
        ASSERT_EQ(shown.size(), 1u) << missed;
        EXPECT_EQ(shown[0].id, before[0].id);
        EXPECT_EQ(shown[0].missedFrames, missed);
        EXPECT_EQ(shown[0].centre, before[0].centre);  // the last state is kept
    }
    // It comes back where its motion led it.
    tracker.update({head(5.0 * n)}, n * frame);
    ++n;
    ASSERT_EQ(tracker.shownHeads().size(), 1u);
    EXPECT_EQ(tracker.shownHeads()[0].id, before[0].id);
    EXPECT_EQ(tracker.shownHeads()[0].missedFrames, 0);
}

TEST(HeadTracker, LostTrackIsDroppedAndItsIdNeverReused) {
    HeadTracker tracker;
    const int maxMissed = tracker.settings().maxMissedFrames;
    int n = 0;
    for (; n < 5; ++n) tracker.update({head(0)}, n * frame);
    ASSERT_EQ(shownIds(tracker), std::vector<int64_t>{1});
    // This makes `maxMissed` + 1 empty frames, one more than a track survives.
    for (int k = 0; k <= maxMissed; ++k, ++n) tracker.update({}, n * frame);
    EXPECT_TRUE(tracker.tracks().empty());
    // The head returns to the very same place, so only the drop in between can account for the new
    // id.
    for (int k = 0; k < 5; ++k, ++n) tracker.update({head(0)}, n * frame);
    EXPECT_EQ(shownIds(tracker), std::vector<int64_t>{2});
}

// Two heads walk past each other at 900 mm/s, their centres 15 mm apart in depth at the
// closest (nearer than a frame's step, so only the predicted centres tell them apart), and
// one of them is hidden for a few frames right after the crossing.
TEST(HeadTracker, IdentitiesHoldThroughACrossingAndAShortHiding) {
    for (int hidden : {0, 4}) {
        HeadTracker tracker;
        std::set<int64_t> idsOfA, idsOfB;
        for (int n = 0; n < 60; ++n) {
            // The heads cross between frames 29 and 30. A goes from x = -15 to 15, 30 mm from its
            // last centre, while B arrives at x = -15, only 15 mm in depth from where A was.
            // Matching to last centres would swap them.
            const double a = -885 + 30.0 * n, b = 885 - 30.0 * n;
            // B comes first so that `pop_back` can hide A without shifting B's index: below, index
            // 0 is B in every frame and index 1, when present, is A.
            std::vector<HeadDetection> heads{head(b, 0, 1015), head(a, 0, 1000)};
            const bool aHidden = n >= 31 && n < 31 + hidden;
            if (aHidden) heads.pop_back();
            tracker.update(heads, n * frame);
            const std::vector<int>& joined = tracker.trackOfHead();
            ASSERT_EQ(joined.size(), heads.size());
            for (size_t h = 0; h < heads.size(); ++h) {
                ASSERT_GE(joined[h], 0);
                const int64_t id = tracker.tracks()[static_cast<size_t>(joined[h])].id;
                // A track has id 0 until it is confirmed, so those early frames are left out of
                // the sets.
                if (id != 0) (h == 0 ? idsOfB : idsOfA).insert(id);
            }
        }
        // One id per set means no swap and no new track after the hiding; the sets must also
        // differ, or both heads could have shared one id.
        EXPECT_EQ(idsOfA.size(), 1u) << hidden;
        EXPECT_EQ(idsOfB.size(), 1u) << hidden;
        EXPECT_NE(*idsOfA.begin(), *idsOfB.begin());
        EXPECT_EQ(shownIds(tracker).size(), 2u);
    }
}

TEST(HeadTracker, SmoothsTheCentreAndKeepsTheDirectionUnit) {
    HeadTracker tracker;
    for (int n = 0; n < 20; ++n) {
        const double wobble = n % 2 == 0 ? 4.0 : -4.0;
        // The x part alternates between 0.38 and 0.22 and the vector is longer than 1, so the unit
        // length checked below has to come from the tracker.
        const Vector3 d{0.3 + 0.02 * wobble, 0.0, -1.0};
        tracker.update({{{wobble, 0, 1000}, d, 40}}, n * frame);
    }
    const std::vector<TrackedHead> shown = tracker.shownHeads();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_LT(std::abs(shown[0].centre[0]), 2.0);  // a frame-to-frame wobble of 8 mm
    EXPECT_NEAR(length(shown[0].direction), 1.0, 1e-12);
}

TEST(HeadTracker, BadHeadsAndBadTimesDoNoHarm) {
    HeadTracker tracker;
    const double nan = std::nan("");
    for (int n = 0; n < 6; ++n) {
        // One usable head, then a NaN centre, a zero direction and an infinite centre. Only index
        // 0 may join a track, and the bad ones must not start tracks either.
        std::vector<HeadDetection> heads{head(0), {{nan, 0, 1000}, facing, 10}, {{0, 0, 900}, {0, 0, 0}, 10},
                                         {{0, INFINITY, 900}, facing, 10}};
        // Times that stand still, go back or are not numbers are taken as one frame on.
        const double times[] = {0.0, 0.0, -5.0, nan, INFINITY, 1.0};
        tracker.update(heads, times[n]);
        EXPECT_EQ(tracker.trackOfHead(), (std::vector<int>{0, -1, -1, -1})) << n;
        // A filter blends each sample into its last value, so a single NaN let in would stay in
        // the state for good.
        for (const HeadTrack& t : tracker.tracks()) {
            for (double c : t.centre.value) EXPECT_TRUE(std::isfinite(c));
            for (double c : t.direction.value) EXPECT_TRUE(std::isfinite(c));
        }
    }
    EXPECT_EQ(shownIds(tracker), std::vector<int64_t>{1});
}

TEST(HeadTracker, KeepsAtMostTheLimitOfTracks) {
    HeadTracker tracker;
    std::vector<HeadDetection> many;
    // At 400 mm apart no two heads count as one found twice, so the limit alone brings the number
    // down.
    for (size_t i = 0; i < 3 * maxTrackedHeads; ++i) many.push_back(head(400.0 * static_cast<double>(i)));
    for (int n = 0; n < 4; ++n) tracker.update(many, n * frame);
    EXPECT_EQ(tracker.tracks().size(), maxTrackedHeads);
    EXPECT_EQ(tracker.shownHeads().size(), maxTrackedHeads);
}

}  // namespace
