#pragma once
// Tracking figures of an evaluation: identities of the labelled people over the run, the
// jitter of still heads and the lag of moving ones, raw against smoothed.

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/recording.h"
#include "estimation/head_pose.h"
#include "tracking/head_tracker.h"

// One labelled head of one frame that an estimate was matched to.
struct TrackedSample {
    int frame = 0;
    int person = 0;  // the head's place in the frame's labels, which is the person's
    Vector3 rawCentre{}, smoothedCentre{};
    Vector3 rawDirection{}, smoothedDirection{};
    int64_t id = 0;  // the shown track's id, 0 while the track is not confirmed
};

struct IdentityCounts {
    int ids = 0;             // distinct ids given to labelled people
    int switches = 0;        // times a person is shown under an id other than the one it last had
    int fragmentations = 0;  // over people, the ids a person was shown under beyond its first
};

// Counts over samples in frame order.
IdentityCounts countIdentities(const std::vector<TrackedSample>& samples);

// Frames a person must hold still for the run to count, and frames left for settling at its start.
constexpr int minStillFrames = 30;
constexpr int stillSettleFrames = 15;

struct Jitter {
    int frames = 0;          // samples in still runs after settling
    double rawDirectionDeg = 0, smoothedDirectionDeg = 0;  // RMS angle about each run's mean direction
    double rawCentreMm = 0, smoothedCentreMm = 0;          // RMS distance from each run's mean centre
};

// The jitter over runs of at least minStillFrames frames in which a person's label does not change.
Jitter stillJitter(const std::vector<TrackedSample>& samples, const std::vector<FrameLabels>& labels);

struct Lag {
    int frames = 0;  // samples on frames where the person's label moved
    double rawMs = 0, smoothedMs = 0;
};

// The delay, within -100..300 ms, that best aligns the estimated directions with the labelled
// ones (the least mean angle to the label direction that many ms earlier, interpolated between
// frames), over moving samples.
Lag directionLag(const std::vector<TrackedSample>& samples, const std::vector<FrameLabels>& labels, double fps);

// Unit face direction of a labelled head (the publication math's).
Vector3 labelDirection(const LabelledHead& head);

struct TrackingFigures {
    std::vector<FrameLabels> labels;  // one per added frame
    std::vector<TrackedSample> samples;
    std::vector<double> smoothedCentreError, smoothedDirectionError;  // over found heads, mm and degrees

    // Adds frame `labels.size()`: its estimates, its labels and the tracker just updated with them.
    void addFrame(const std::vector<HeadPose>& estimates, const std::vector<LabelledHead>& heads,
                  const HeadTracker& tracker);
    nlohmann::json summary(double fps) const;
};
