/*
 * Compares the tracker's smoothed heads with the raw estimates: changes of identity, jitter while
 * a head is still and lag while it moves. addFrame runs once per frame, in order, and stores the
 * labels plus a sample for each matched head that has a track and a direction. summary() then
 * works over the whole stored sequence, because still runs and lag need neighbouring frames. A
 * person is a head's index within a frame's labels, so the labels must list people in the same
 * order throughout.
 */
#include "eval/tracking_figures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "eval/error_summary.h"
#include "eval/head_matching.h"
#include "service/publication_math.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// The vectors need not have unit length, since the product is divided by both lengths. A zero or
// NaN length gives 180, the worst angle, and the clamp keeps rounding from taking acos out of its
// domain.
double angleDeg(const Vector3& a, const Vector3& b) {
    const double la = length(a), lb = length(b);
    if (!(la > 0) || !(lb > 0)) return 180.0;
    const double c = std::clamp((a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (la * lb), -1.0, 1.0);
    return std::acos(c) * 180.0 / pi;
}

double distanceMm(const Vector3& a, const Vector3& b) { return length({a[0] - b[0], a[1] - b[1], a[2] - b[2]}); }

// The tolerance, 0.5 mm and 0.05 degrees, applies to each coordinate and angle separately.
bool sameLabel(const LabelledHead& a, const LabelledHead& b) {
    for (int k = 0; k < 3; ++k)
        if (std::abs(a.centre[k] - b.centre[k]) > 0.5f || std::abs(a.angles[k] - b.angles[k]) > 0.05f) return false;
    return true;
}

// The label of `person` at frame `f`, or null.
const LabelledHead* labelOf(const std::vector<FrameLabels>& labels, int f, int person) {
    if (f < 0 || static_cast<size_t>(f) >= labels.size()) return nullptr;
    const std::vector<LabelledHead>& heads = labels[static_cast<size_t>(f)].heads;
    return static_cast<size_t>(person) < heads.size() ? &heads[static_cast<size_t>(person)] : nullptr;
}

// False for the first frame and wherever the person has no label in either frame, as there is
// nothing to compare.
bool movedAt(const std::vector<FrameLabels>& labels, int f, int person) {
    const LabelledHead* now = labelOf(labels, f, person);
    const LabelledHead* before = labelOf(labels, f - 1, person);
    return now && before && !sameLabel(*now, *before);
}

// The samples of every person, each in frame order.
std::map<int, std::vector<const TrackedSample*>> byPerson(const std::vector<TrackedSample>& samples) {
    std::map<int, std::vector<const TrackedSample*>> people;
    for (const TrackedSample& s : samples) people[s.person].push_back(&s);
    for (auto& entry : people)
        std::stable_sort(entry.second.begin(), entry.second.end(),
                         [](const TrackedSample* a, const TrackedSample* b) { return a->frame < b->frame; });
    return people;
}

// Returns the sum without dividing by the count; angleDeg ignores length, so the sum serves as the
// mean direction.
Vector3 meanDirection(const std::vector<const TrackedSample*>& run, bool smoothed) {
    Vector3 sum{};
    for (const TrackedSample* s : run)
        for (int k = 0; k < 3; ++k) sum[k] += smoothed ? s->smoothedDirection[k] : s->rawDirection[k];
    return sum;
}

// Unlike the directions, centres are compared by distance, so each term is divided by the run's
// size to give a true mean.
Vector3 meanCentre(const std::vector<const TrackedSample*>& run, bool smoothed) {
    Vector3 sum{};
    for (const TrackedSample* s : run)
        for (int k = 0; k < 3; ++k) sum[k] += (smoothed ? s->smoothedCentre[k] : s->rawCentre[k]) / run.size();
    return sum;
}

// The mean angle between the directions and the labels `shift` frames earlier.
double meanLaggedError(const std::vector<const TrackedSample*>& moving, const std::vector<FrameLabels>& labels,
                       double shift, bool smoothed, int& counted) {
    double total = 0;
    counted = 0;
    for (const TrackedSample* s : moving) {
        // A shift is rarely a whole number of frames, so the label is interpolated: frame 10 with
        // a shift of 0.25 looks at 9.75 and mixes a quarter of label 9 with three quarters of
        // label 10.
        const double at = s->frame - shift;
        // floor rather than a plain cast: -0.5 must become -1, which has no label, and not 0.
        const int f0 = static_cast<int>(std::floor(at));
        const double w = at - f0;
        const LabelledHead* a = labelOf(labels, f0, s->person);
        const LabelledHead* b = labelOf(labels, f0 + 1, s->person);
        // Both neighbours are needed even when the weight of one is 0, so samples near either end
        // of the recording drop out at some shifts. `counted` tells the caller how many remained.
        if (!a || !b) continue;
        const Vector3 da = labelDirection(*a), db = labelDirection(*b);
        const Vector3 label{da[0] * (1 - w) + db[0] * w, da[1] * (1 - w) + db[1] * w, da[2] * (1 - w) + db[2] * w};
        total += angleDeg(smoothed ? s->smoothedDirection : s->rawDirection, label);
        ++counted;
    }
    return counted > 0 ? total / counted : 0.0;
}

// Tries every shift from -100 to 300 ms in steps of 2 and keeps the one where directions and
// labels agree best. A positive result means the directions trail the labels; 100 ms at 30 fps is
// a shift of 3 frames.
double bestShiftMs(const std::vector<const TrackedSample*>& moving, const std::vector<FrameLabels>& labels,
                   double fps, bool smoothed) {
    double best = 0, bestError = INFINITY;
    for (int ms = -100; ms <= 300; ms += 2) {
        int counted = 0;
        const double error = meanLaggedError(moving, labels, ms * fps / 1000.0, smoothed, counted);
        // A shift without any usable sample has error 0 and must not win. On a tie the earlier,
        // smaller shift stays.
        if (counted > 0 && error < bestError) {
            bestError = error;
            best = ms;
        }
    }
    return best;
}

// Nulls when no frame was measured, so that a missing figure cannot be read as a perfect 0.
nlohmann::json rawAndSmoothed(int frames, double raw, double smoothed) {
    if (frames == 0) return {{"raw", nullptr}, {"smoothed", nullptr}};
    return {{"raw", raw}, {"smoothed", smoothed}};
}

}  // namespace

// Goes through the same unitDirection and directionPoint as the estimates, so both sides of a
// comparison are built alike. The zero vector stands for no direction, and angleDeg turns it into
// 180.
Vector3 labelDirection(const LabelledHead& head) {
    const HeadPose pose{head.centre[0], head.centre[1], head.centre[2], head.angles[0], head.angles[1], head.angles[2]};
    std::array<double, 3> unit{};
    if (!unitDirection({pose[0], pose[1], pose[2]}, directionPoint(pose), unit)) return {0, 0, 0};
    return unit;
}

// Counts per person: ids 1, 2, 1 make two switches but one fragmentation, since only two different
// ids were used. `ids` counts the different ids over all people together.
IdentityCounts countIdentities(const std::vector<TrackedSample>& samples) {
    IdentityCounts counts;
    std::set<int64_t> ids;
    for (const auto& entry : byPerson(samples)) {
        std::set<int64_t> own;
        int64_t lastId = 0;
        for (const TrackedSample* s : entry.second) {
            // Samples with id 0 are passed over without touching lastId, so 1, 0, 1 is no switch.
            if (s->id == 0) continue;
            if (lastId != 0 && s->id != lastId) ++counts.switches;
            lastId = s->id;
            own.insert(s->id);
            ids.insert(s->id);
        }
        if (!own.empty()) counts.fragmentations += static_cast<int>(own.size()) - 1;
    }
    counts.ids = static_cast<int>(ids.size());
    return counts;
}

// Splits each person's samples into still runs and measures how far the values scatter about the
// mean of their own run. A constant offset from the label therefore does not count as jitter.
Jitter stillJitter(const std::vector<TrackedSample>& samples, const std::vector<FrameLabels>& labels) {
    Jitter j;
    double raw2 = 0, smooth2 = 0, rawC2 = 0, smoothC2 = 0;
    for (const auto& entry : byPerson(samples)) {
        const std::vector<const TrackedSample*>& all = entry.second;
        size_t begin = 0;
        while (begin < all.size()) {
            // A still run: consecutive frames whose label equals the run's first one.
            const LabelledHead* first = labelOf(labels, all[begin]->frame, entry.first);
            size_t end = begin + 1;
            // A missed frame ends the run. Labels are compared with the first of the run, not with
            // the previous one, so a slow drift of 0.3 mm per frame ends it after two frames
            // instead of passing as still.
            while (end < all.size() && all[end]->frame == all[end - 1]->frame + 1 &&
                   sameLabel(*labelOf(labels, all[end]->frame, entry.first), *first))
                ++end;
            if (end - begin >= static_cast<size_t>(minStillFrames)) {
                // The first samples of a run are left out because smoothed values may still be
                // catching up with the movement before it. Raw values skip them too, so both
                // figures cover the same frames. minStillFrames must exceed stillSettleFrames, or
                // the range could be empty or reversed.
                const std::vector<const TrackedSample*> run(all.begin() + begin + stillSettleFrames, all.begin() + end);
                const Vector3 rawMean = meanDirection(run, false), smoothMean = meanDirection(run, true);
                const Vector3 rawCentre = meanCentre(run, false), smoothCentre = meanCentre(run, true);
                for (const TrackedSample* s : run) {
                    raw2 += std::pow(angleDeg(s->rawDirection, rawMean), 2);
                    smooth2 += std::pow(angleDeg(s->smoothedDirection, smoothMean), 2);
                    rawC2 += std::pow(distanceMm(s->rawCentre, rawCentre), 2);
                    smoothC2 += std::pow(distanceMm(s->smoothedCentre, smoothCentre), 2);
                }
                j.frames += static_cast<int>(run.size());
            }
            // The sample that broke the run starts the next one, so runs never overlap.
            begin = end;
        }
    }
    if (j.frames > 0) {
        // Squares are pooled over the runs of all people before the root is taken, so longer runs
        // weigh more: deviations of 1 and 3 degrees give sqrt(10 / 2), about 2.24.
        j.rawDirectionDeg = std::sqrt(raw2 / j.frames);
        j.smoothedDirectionDeg = std::sqrt(smooth2 / j.frames);
        j.rawCentreMm = std::sqrt(rawC2 / j.frames);
        j.smoothedCentreMm = std::sqrt(smoothC2 / j.frames);
    }
    return j;
}

// Uses only samples whose label changed since the frame before, because a still head fits every
// shift equally well. Raw and smoothed are searched separately; the difference between them is the
// delay added by smoothing.
Lag directionLag(const std::vector<TrackedSample>& samples, const std::vector<FrameLabels>& labels, double fps) {
    std::vector<const TrackedSample*> moving;
    for (const TrackedSample& s : samples)
        if (movedAt(labels, s.frame, s.person)) moving.push_back(&s);
    Lag lag;
    lag.frames = static_cast<int>(moving.size());
    if (moving.empty() || !(fps > 0)) return lag;
    lag.rawMs = bestShiftMs(moving, labels, fps, false);
    lag.smoothedMs = bestShiftMs(moving, labels, fps, true);
    return lag;
}

// Expects a tracker just updated with these same estimates, since trackOfHead is indexed by
// estimate.
void TrackingFigures::addFrame(const std::vector<HeadPose>& estimates, const std::vector<LabelledHead>& heads,
                               const HeadTracker& tracker) {
    const int frame = static_cast<int>(labels.size());
    // Stored even when no head matches, so that a frame number stays a valid index into `labels`.
    labels.push_back({frame, heads});
    const std::vector<int>& joined = tracker.trackOfHead();
    for (const HeadMatch& m : matchHeads(estimates, heads, matchRadius)) {
        const size_t e = static_cast<size_t>(m.estimate);
        const int t = e < joined.size() ? joined[e] : -1;
        // Matched, but without a track, so there is nothing smoothed to compare.
        if (t < 0) continue;
        const HeadTrack& track = tracker.tracks()[static_cast<size_t>(t)];
        const HeadPose& p = estimates[e];
        TrackedSample s;
        s.frame = frame;
        s.person = m.head;
        s.rawCentre = {p[0], p[1], p[2]};
        s.smoothedCentre = track.centre.value;
        std::array<double, 3> unit{};
        // Checked before anything is appended, which keeps the smoothed errors and the samples at
        // one entry each per head.
        if (!unitDirection({p[0], p[1], p[2]}, directionPoint(p), unit)) continue;
        s.rawDirection = unit;
        s.smoothedDirection = track.direction.value;
        s.id = track.id;
        const LabelledHead& label = heads[static_cast<size_t>(m.head)];
        smoothedCentreError.push_back(distanceMm(s.smoothedCentre, {label.centre[0], label.centre[1], label.centre[2]}));
        smoothedDirectionError.push_back(angleDeg(s.smoothedDirection, labelDirection(label)));
        samples.push_back(s);
    }
}

nlohmann::json TrackingFigures::summary(double fps) const {
    const IdentityCounts ids = countIdentities(samples);
    const Jitter jitter = stillJitter(samples, labels);
    const Lag lag = directionLag(samples, labels, fps);
    nlohmann::json s;
    s["ids"] = ids.ids;
    s["id_switches"] = ids.switches;
    s["fragmentations"] = ids.fragmentations;
    s["smoothed_centre_error_mm"] = describeJson(smoothedCentreError);
    s["smoothed_direction_error_deg"] = describeJson(smoothedDirectionError);
    s["still_frames"] = jitter.frames;
    s["still_direction_rms_deg"] = rawAndSmoothed(jitter.frames, jitter.rawDirectionDeg, jitter.smoothedDirectionDeg);
    s["still_centre_rms_mm"] = rawAndSmoothed(jitter.frames, jitter.rawCentreMm, jitter.smoothedCentreMm);
    s["moving_frames"] = lag.frames;
    s["direction_lag_ms"] = rawAndSmoothed(lag.frames, lag.rawMs, lag.smoothedMs);
    return s;
}
