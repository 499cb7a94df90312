#include "estimate/result_line.h"

#include <nlohmann/json.hpp>

#include "service/publication_math.h"

namespace {

nlohmann::ordered_json vector3(const Vector3& v) { return {v[0], v[1], v[2]}; }

// The track fields of head k of the tracker's last update.
void addTrack(const HeadTracker& tracker, size_t k, nlohmann::ordered_json& head) {
    const std::vector<int>& joined = tracker.trackOfHead();
    const int t = k < joined.size() ? joined[k] : -1;
    if (t < 0) {
        head["id"] = nullptr;
        head["smoothed_centre"] = nullptr;
        head["smoothed_direction"] = nullptr;
        return;
    }
    const HeadTrack& track = tracker.tracks()[static_cast<size_t>(t)];
    head["id"] = track.id != 0 ? nlohmann::ordered_json(track.id) : nlohmann::ordered_json(nullptr);
    head["smoothed_centre"] = vector3(track.centre.value);
    head["smoothed_direction"] = vector3(track.direction.value);
}

}  // namespace

std::string resultLine(const std::string& frame, size_t voteCount, const std::vector<HeadPose>& means,
                       const std::vector<VoteCluster>& clusters, double milliseconds, const HeadTracker* tracker) {
    nlohmann::ordered_json heads = nlohmann::ordered_json::array();
    for (size_t k = 0; k < means.size(); ++k) {
        const HeadPose& m = means[k];
        const Vector3f centre{m[0], m[1], m[2]};
        std::array<double, 3> unit{};
        nlohmann::ordered_json direction = nullptr;  // a zero-length direction is never handed to Java
        if (unitDirection(centre, directionPoint(m), unit)) direction = {unit[0], unit[1], unit[2]};
        nlohmann::ordered_json head = {{"centre", {m[0], m[1], m[2]}},
                                       {"angles", {m[3], m[4], m[5]}},
                                       {"direction", direction},
                                       {"votes", clusters[k].size()}};
        if (tracker) addTrack(*tracker, k, head);
        heads.push_back(head);
    }
    nlohmann::ordered_json line = {{"frame", frame}, {"votes", voteCount}, {"heads", heads}, {"ms", milliseconds}};
    return line.dump();
}
