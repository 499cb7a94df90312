/*
 * Pairs each vote with the closest labelled head within radius and collects the angle errors
 * across frames; votes near no head are dropped.
 */
#include "eval/vote_errors.h"

#include "eval/error_summary.h"
#include "eval/head_matching.h"

void VoteErrors::addFrame(const std::vector<Vote>& votes, const std::vector<LabelledHead>& heads) {
    for (const Vote& v : votes) {
        const LabelledHead* nearest = nullptr;
        double best = radius;
        for (const LabelledHead& h : heads) {
            const double d = centreDistance(v.pose, h);
            // The bound shrinks to each closer head, and a head at exactly radius still counts.
            if (d <= best) best = d, nearest = &h;
        }
        if (!nearest) continue;
        const PoseErrors e = poseErrors(v.pose, *nearest);
        pitch.push_back(e.pitch);
        yaw.push_back(e.yaw);
        roll.push_back(e.roll);
    }
}

nlohmann::json VoteErrors::summary() const {
    return {{"votes", pitch.size()}, {"pitch", describeJson(pitch)}, {"yaw", describeJson(yaw)},
            {"roll", describeJson(roll)}};
}
