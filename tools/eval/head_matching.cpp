/*
 * Decides which estimate belongs to which labelled head and measures how far apart the two are.
 * Matching looks at centres only; angles and face direction count only in the errors.
 */
#include "eval/head_matching.h"

#include <algorithm>
#include <cmath>

#include "service/publication_math.h"

double centreDistance(const HeadPose& e, const LabelledHead& h) {
    const double dx = e[0] - h.centre[0], dy = e[1] - h.centre[1], dz = e[2] - h.centre[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

namespace {

HeadPose asPose(const LabelledHead& h) {
    return {h.centre[0], h.centre[1], h.centre[2], h.angles[0], h.angles[1], h.angles[2]};
}

}  // namespace

std::vector<HeadMatch> matchHeads(const std::vector<HeadPose>& estimates, const std::vector<LabelledHead>& heads,
                                  double maxDistance) {
    std::vector<HeadMatch> pairs;
    // Gathers every pair within reach; a NaN distance fails the comparison and is left out.
    for (size_t e = 0; e < estimates.size(); ++e)
        for (size_t h = 0; h < heads.size(); ++h) {
            const double d = centreDistance(estimates[e], heads[h]);
            if (d <= maxDistance) pairs.push_back({static_cast<int>(e), static_cast<int>(h), d});
        }
    // The stable sort keeps equal distances in estimate order, then head order, so results are
    // repeatable.
    std::stable_sort(pairs.begin(), pairs.end(), [](const HeadMatch& a, const HeadMatch& b) { return a.distance < b.distance; });
    std::vector<bool> estimateUsed(estimates.size(), false), headUsed(heads.size(), false);
    std::vector<HeadMatch> matches;
    // Greedy, not the smallest total: with distances e0-h1 30, e0-h0 40, e1-h1 60 and e1-h0 90,
    // the pairs taken are 30 and 90.
    for (const HeadMatch& p : pairs) {
        if (estimateUsed[static_cast<size_t>(p.estimate)] || headUsed[static_cast<size_t>(p.head)]) continue;
        estimateUsed[static_cast<size_t>(p.estimate)] = headUsed[static_cast<size_t>(p.head)] = true;
        matches.push_back(p);
    }
    return matches;
}

double directionAngle(const HeadPose& a, const HeadPose& b) {
    std::array<double, 3> ua{}, ub{};
    const Vector3f ca{a[0], a[1], a[2]}, cb{b[0], b[1], b[2]};
    // A pose without a direction scores the largest possible angle instead of dropping out of the
    // sample.
    if (!unitDirection(ca, directionPoint(a), ua) || !unitDirection(cb, directionPoint(b), ub)) return 180.0;
    // Rounding can push the product of two unit vectors just past 1, where acos gives NaN.
    const double cosine = std::clamp(ua[0] * ub[0] + ua[1] * ub[1] + ua[2] * ub[2], -1.0, 1.0);
    return std::acos(cosine) * 180.0 / 3.14159265358979323846;
}

PoseErrors poseErrors(const HeadPose& estimate, const LabelledHead& head) {
    PoseErrors e;
    e.centre = centreDistance(estimate, head);
    e.direction = directionAngle(estimate, asPose(head));
    e.pitch = std::abs(static_cast<double>(estimate[3]) - head.angles[0]);
    e.yaw = std::abs(static_cast<double>(estimate[4]) - head.angles[1]);
    e.roll = std::abs(static_cast<double>(estimate[5]) - head.angles[2]);
    return e;
}
