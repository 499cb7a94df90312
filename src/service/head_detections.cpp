/*
 * Turns each mean pose into a detection for the tracker, taking its face direction from
 * directionPoint and unitDirection and its vote count from the cluster of the same index.
 */
#include "service/head_detections.h"

#include "service/publication_math.h"

std::vector<HeadDetection> headDetections(const std::vector<HeadPose>& means, const std::vector<VoteCluster>& clusters) {
    std::vector<HeadDetection> heads;
    heads.reserve(means.size());
    for (size_t k = 0; k < means.size(); ++k) {
        const HeadPose& m = means[k];
        const Vector3f centre{m[0], m[1], m[2]};
        HeadDetection head;
        head.centre = {m[0], m[1], m[2]};
        // A zero direction stays zero, and the tracker passes such a head over.
        std::array<double, 3> unit{};
        if (unitDirection(centre, directionPoint(m), unit)) head.direction = unit;
        // A mean without a cluster counts as zero votes.
        head.votes = k < clusters.size() ? static_cast<int>(clusters[k].size()) : 0;
        heads.push_back(head);
    }
    return heads;
}
