/*
 * Builds the JSON record of one frame. The ordered JSON type keeps the keys in the order they are
 * written here, and a frame without heads gives an empty array.
 */
#include "estimate/result_line.h"

#include <nlohmann/json.hpp>

#include "service/publication_math.h"

std::string resultLine(const std::string& frame, size_t voteCount, const std::vector<HeadPose>& means,
                       const std::vector<VoteCluster>& clusters, double milliseconds) {
    nlohmann::ordered_json heads = nlohmann::ordered_json::array();
    // clusters[k] belongs to means[k], so `clusters` must be at least as long as `means`.
    for (size_t k = 0; k < means.size(); ++k) {
        const HeadPose& m = means[k];
        const Vector3f centre{m[0], m[1], m[2]};
        std::array<double, 3> unit{};
        nlohmann::ordered_json direction = nullptr;  // a zero-length direction is never handed to Java
        // When unitDirection fails the direction stays null, but the head keeps its centre, angles
        // and votes.
        if (unitDirection(centre, directionPoint(m), unit)) direction = {unit[0], unit[1], unit[2]};
        heads.push_back({{"centre", {m[0], m[1], m[2]}},
                         {"angles", {m[3], m[4], m[5]}},
                         {"direction", direction},
                         {"votes", clusters[k].size()}});
    }
    nlohmann::ordered_json line = {{"frame", frame}, {"votes", voteCount}, {"heads", heads}, {"ms", milliseconds}};
    return line.dump();
}
