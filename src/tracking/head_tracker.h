#pragma once
// Tracked heads: the heads of successive frames joined into tracks with stable ids, their
// centres and face directions smoothed by adaptive low-pass filters.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tracking/adaptive_filter.h"

// The defaults meet these targets at 30 frames per second with the estimator's ~2 degrees of
// frame-to-frame scatter: a still head's tracked direction scatters at most 0.4 times as much
// as the raw one and under 0.5 degrees; a head turning at 60 deg/s lags by under 50 ms. The
// direction's dead band, 0.045 rad (2.6 degrees), is a little above the smoothed residual that
// this scatter alone leaves on a still head. The centre's cutoff rises by 4 Hz for every mm
// its smoothed residual exceeds 2 mm, so a walking head's centre trails by a few mm. A hidden
// head keeps its track for 20 frames (2/3 s), about the time one walker hides another. Two
// heads side by side have centres a head's breadth apart (about 140 mm), so a head that joins
// no track and lies within 100 mm of one that does (or of more votes) is that head found twice.
struct TrackingSettings {
    double gateMm = 150.0;         // farthest a head may be from its track's predicted centre, mm
    double sameHeadMm = 100.0;     // a head closer to a stronger one starts no track, mm
    int confirmFrames = 3;         // frames in a row a new track must be found before it is shown
    int maxMissedFrames = 20;      // frames a shown track survives without its head
    double frameSeconds = 1.0 / 30.0;  // step used when a frame time does not advance
    AdaptiveFilterSettings centre{1.0, 4.0, 2.0, 3.0, 2.0, false};       // residual in mm
    AdaptiveFilterSettings direction{0.15, 250.0, 0.045, 3.0, 1.0, true};  // residual in rad
};

// One estimated head of a frame.
struct HeadDetection {
    Vector3 centre{};     // mm
    Vector3 direction{};  // unit face direction
    int votes = 0;        // size of its vote cluster
};

struct HeadTrack {
    int64_t id = 0;        // 0 while the track is not confirmed
    int foundFrames = 0;   // frames in a row in which the track found its head
    int missedFrames = 0;  // frames since it last found its head
    int votes = 0;         // votes of the head it last found
    double lastSeen = 0;   // frame time of that head, seconds
    AdaptiveFilter centre;
    AdaptiveFilter direction;
};

// What a caller is shown of a confirmed track.
struct TrackedHead {
    int64_t id = 0;
    Vector3 centre{};     // smoothed, mm
    Vector3 direction{};  // smoothed, unit
    int votes = 0;
    int missedFrames = 0;
};

// Heads a frame may bring and tracks kept at most; the rest of a frame's heads are ignored.
constexpr size_t maxTrackedHeads = 64;

class HeadTracker {
public:
    explicit HeadTracker(const TrackingSettings& settings = {});

    // Joins the frame's heads to the tracks. `timeSeconds` is the frame's time; a time that
    // is not finite or does not advance counts as one frame period after the last.
    void update(const std::vector<HeadDetection>& heads, double timeSeconds);

    // Every live track, confirmed or not, oldest first.
    const std::vector<HeadTrack>& tracks() const { return tracks_; }
    // For each head of the last update, the index into tracks() of the track it joined, or -1
    // when it was ignored (unusable, beyond the limit, or a head found twice).
    const std::vector<int>& trackOfHead() const { return trackOfHead_; }
    // The confirmed tracks, by id.
    std::vector<TrackedHead> shownHeads() const;

    const TrackingSettings& settings() const { return settings_; }

private:
    TrackingSettings settings_;
    std::vector<HeadTrack> tracks_;
    std::vector<int> trackOfHead_;
    int64_t lastId_ = 0;
    bool started_ = false;
    double lastTime_ = 0;
};

// The track's value as shown.
TrackedHead shownHead(const HeadTrack& track);
