#include "eval/vote_errors.h"

#include <cmath>

#include "eval/error_summary.h"

void VoteErrors::addFrame(const std::vector<Vote>& votes, const std::vector<LabelledHead>& heads) {
    for (const Vote& v : votes) {
        const LabelledHead* nearest = nullptr;
        double best = radius;
        for (const LabelledHead& h : heads) {
            const double dx = v.pose[0] - h.centre[0], dy = v.pose[1] - h.centre[1], dz = v.pose[2] - h.centre[2];
            const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (d <= best) best = d, nearest = &h;
        }
        if (!nearest) continue;
        pitch.push_back(std::abs(static_cast<double>(v.pose[3]) - nearest->angles[0]));
        yaw.push_back(std::abs(static_cast<double>(v.pose[4]) - nearest->angles[1]));
        roll.push_back(std::abs(static_cast<double>(v.pose[5]) - nearest->angles[2]));
    }
}

nlohmann::json VoteErrors::summary() const {
    return {{"votes", pitch.size()}, {"pitch", describeJson(pitch)}, {"yaw", describeJson(yaw)},
            {"roll", describeJson(roll)}};
}
