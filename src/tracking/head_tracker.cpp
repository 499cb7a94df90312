/*
 * Each update predicts where the tracks' heads should be, pairs the predictions with the usable
 * heads, steps the filters of the paired tracks, drops tracks that missed too long and starts new
 * ones from the heads left over. Three kinds of index are in play: into heads, into usable, and
 * into tracks_, where positions shift when tracks are dropped.
 */
#include "tracking/head_tracker.h"

#include <algorithm>
#include <cmath>

#include "tracking/head_association.h"

namespace {

bool finite(const Vector3& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

double distance(const Vector3& a, const Vector3& b) {
    return length({a[0] - b[0], a[1] - b[1], a[2] - b[2]});
}

// Where the track's head should be at `time`: its last raw centre moved on at its velocity.
Vector3 predictedCentre(const HeadTrack& track, double time) {
    // The span includes missed frames: at 600 mm/s, a head last seen 3 frames ago at 30 fps is
    // expected 60 mm further on. The raw sample is the base because the filtered value trails a
    // moving head.
    const double ahead = time - track.lastSeen;
    const Vector3& c = track.centre.lastSample;
    const Vector3& v = track.centre.velocity;
    return {c[0] + v[0] * ahead, c[1] + v[1] * ahead, c[2] + v[2] * ahead};
}

// Whether head `d` of `usable` is another finding of a head of the frame: one within `sameMm`
// that joined a track, or that has more votes (as many and comes first).
bool isRepeat(const std::vector<HeadDetection>& heads, const std::vector<size_t>& usable,
              const std::vector<bool>& taken, size_t d, double sameMm) {
    const HeadDetection& head = heads[usable[d]];
    for (size_t o = 0; o < usable.size(); ++o) {
        const HeadDetection& other = heads[usable[o]];
        // The index breaks a tie in votes, so two equal heads cannot rule each other out.
        const bool stronger = taken[o] || other.votes > head.votes || (other.votes == head.votes && o < d);
        if (o != d && stronger && distance(head.centre, other.centre) < sameMm) return true;
    }
    return false;
}

}  // namespace

HeadTracker::HeadTracker(const TrackingSettings& settings) : settings_(settings) {}

void HeadTracker::update(const std::vector<HeadDetection>& heads, double timeSeconds) {
    double time = timeSeconds;
    // Time has to advance, since the filters ignore a step of zero or negative length. After a
    // frame at 10.0 s, one stamped 9.5 s counts as 10.033 s by default.
    if (started_ && (!std::isfinite(time) || time <= lastTime_)) time = lastTime_ + settings_.frameSeconds;
    if (!started_ && !std::isfinite(time)) time = 0.0;
    started_ = true;
    lastTime_ = time;

    // Heads with unusable values take no part.
    std::vector<size_t> usable;
    for (size_t h = 0; h < heads.size() && usable.size() < maxTrackedHeads; ++h)
        if (finite(heads[h].centre) && finite(heads[h].direction) && length(heads[h].direction) > 0.0)
            usable.push_back(h);

    std::vector<std::vector<double>> distances(tracks_.size(), std::vector<double>(usable.size()));
    for (size_t t = 0; t < tracks_.size(); ++t) {
        const Vector3 predicted = predictedCentre(tracks_[t], time);
        for (size_t d = 0; d < usable.size(); ++d) distances[t][d] = distance(predicted, heads[usable[d]].centre);
    }
    const std::vector<int> assigned = assignDetections(distances, settings_.gateMm);

    // Indexed by position in heads, not in usable, so heads that were filtered out keep their -1.
    trackOfHead_.assign(heads.size(), -1);
    std::vector<bool> taken(usable.size(), false);
    for (size_t t = 0; t < tracks_.size(); ++t) {
        HeadTrack& track = tracks_[t];
        if (assigned[t] < 0) {
            ++track.missedFrames;
            track.foundFrames = 0;
            continue;
        }
        const size_t d = static_cast<size_t>(assigned[t]);
        taken[d] = true;
        const HeadDetection& head = heads[usable[d]];
        // Covers the whole gap since the head was last found, so the velocity stays per second
        // and, at a given cutoff, the filters take a larger share of the new sample after missed
        // frames.
        const double dt = time - track.lastSeen;
        track.centre.step(head.centre, dt);
        track.direction.step(head.direction, dt);
        track.lastSeen = time;
        track.votes = head.votes;
        track.missedFrames = 0;
        ++track.foundFrames;
        // The id is given only on confirmation, so short-lived tracks use up none.
        if (track.id == 0 && track.foundFrames >= settings_.confirmFrames) track.id = ++lastId_;
        trackOfHead_[usable[d]] = static_cast<int>(t);
    }

    // Unconfirmed tracks that miss go at once, confirmed ones after maxMissedFrames.
    std::vector<int> newIndex(tracks_.size(), -1);
    std::vector<HeadTrack> kept;
    for (size_t t = 0; t < tracks_.size(); ++t) {
        const HeadTrack& track = tracks_[t];
        // With the default of 20, a confirmed track survives its 20th miss in a row and goes at
        // the 21st.
        const bool alive = track.id != 0 ? track.missedFrames <= settings_.maxMissedFrames : track.missedFrames == 0;
        if (!alive) continue;
        newIndex[t] = static_cast<int>(kept.size());
        kept.push_back(track);
    }
    tracks_ = std::move(kept);
    // Dropping tracks moves the later ones down, so the indices stored above are translated to the
    // new positions.
    for (int& t : trackOfHead_)
        if (t >= 0) t = newIndex[static_cast<size_t>(t)];

    // The other heads start tracks, but for a head found twice.
    for (size_t d = 0; d < usable.size() && tracks_.size() < maxTrackedHeads; ++d) {
        if (taken[d] || isRepeat(heads, usable, taken, d, settings_.sameHeadMm)) continue;
        const HeadDetection& head = heads[usable[d]];
        HeadTrack track;
        track.centre.settings = settings_.centre;
        track.direction.settings = settings_.direction;
        // reset reads unitLength, so the settings must be in place before it runs.
        track.centre.reset(head.centre);
        track.direction.reset(head.direction);
        track.lastSeen = time;
        track.votes = head.votes;
        track.foundFrames = 1;
        if (settings_.confirmFrames <= 1) track.id = ++lastId_;
        // The size before push_back is the index the new track will have.
        trackOfHead_[usable[d]] = static_cast<int>(tracks_.size());
        tracks_.push_back(track);
    }
}

TrackedHead shownHead(const HeadTrack& track) {
    return {track.id, track.centre.value, track.direction.value, track.votes, track.missedFrames};
}

std::vector<TrackedHead> HeadTracker::shownHeads() const {
    std::vector<TrackedHead> shown;
    for (const HeadTrack& track : tracks_)
        if (track.id != 0) shown.push_back(shownHead(track));
    // Tracks are kept in the order they began, ids in the order they were confirmed.
    std::sort(shown.begin(), shown.end(), [](const TrackedHead& a, const TrackedHead& b) { return a.id < b.id; });
    return shown;
}
