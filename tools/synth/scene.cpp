/*
 * Casts one ray per pixel from a camera at the origin looking along +z and records the nearest
 * surface it meets. Planes and boxes are solved in closed form, while people are marched through
 * their distance field after being placed once per render. The tests for a pixel share one hit
 * record that starts at infinite depth, and each replaces it only with something nearer. People
 * come last, so the background already found cuts their costlier marching short.
 */
#include "synth/scene.h"

#include <limits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "synth/distance_fields.h"

namespace {

constexpr double noHit = std::numeric_limits<double>::infinity();

struct Hit {
    double t = noHit;  // ray parameter; the ray's z component is 1, so t is the depth
    Vec3 normal;
    HitKind kind = HitKind::none;
    uint8_t person = 255;
};

// Entry and exit of the ray o + t d (o = 0) through an axis-aligned box.
bool slab(Vec3 d, Vec3 lo, Vec3 hi, double& t0, double& t1) {
    // Starting at zero clamps the entry to the camera, so a box around the camera is entered at
    // once and one behind it is missed.
    t0 = 0.0;
    t1 = noHit;
    const double o[3] = {0, 0, 0}, dir[3] = {d.x, d.y, d.z}, mn[3] = {lo.x, lo.y, lo.z}, mx[3] = {hi.x, hi.y, hi.z};
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to these two faces never crosses them, so it can only hit if the origin
        // already lies between them.
        if (std::abs(dir[i]) < 1e-12) {
            if (o[i] < mn[i] || o[i] > mx[i]) return false;
            continue;
        }
        double a = (mn[i] - o[i]) / dir[i], b = (mx[i] - o[i]) / dir[i];
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return false;
    }
    return true;
}

void hitPlane(const Plane& plane, Vec3 d, Hit& hit) {
    const double denom = dot(d, plane.normal);
    if (std::abs(denom) < 1e-9) return;
    // Solves dot(t d, n) = dot(point, n). Flipping the normal changes both signs, so a plane is
    // hit from either side.
    const double t = dot(plane.point, plane.normal) / denom;
    if (t > 0 && t < hit.t) hit = {t, plane.normal, HitKind::background, 255};
}

void hitBox(const Box& box, Vec3 d, Hit& hit) {
    const Rotation r = rotationAboutY(box.turn);
    const Vec3 o = rotateBack(r, Vec3{} - box.centre);  // ray origin in box coordinates
    const Vec3 dl = rotateBack(r, d);
    double t0 = 0, t1 = noHit;
    int axis = -1;
    const double oo[3] = {o.x, o.y, o.z}, dd[3] = {dl.x, dl.y, dl.z}, hh[3] = {box.half.x, box.half.y, box.half.z};
    for (int i = 0; i < 3; ++i) {
        if (std::abs(dd[i]) < 1e-12) {
            if (std::abs(oo[i]) > hh[i]) return;
            continue;
        }
        double a = (-hh[i] - oo[i]) / dd[i], b = (hh[i] - oo[i]) / dd[i];
        if (a > b) std::swap(a, b);
        // The last face plane crossed on the way in is the one the ray enters through, so its axis
        // gives the normal.
        if (a > t0) {
            t0 = a;
            axis = i;
        }
        t1 = std::min(t1, b);
        if (t0 > t1) return;
    }
    // The axis is still -1 when the camera is inside the box, which then isn't drawn.
    if (axis < 0 || t0 <= 0 || t0 >= hit.t) return;
    Vec3 n{};
    (axis == 0 ? n.x : axis == 1 ? n.y : n.z) = dd[axis] > 0 ? -1.0 : 1.0;
    hit = {t0, rotate(r, n), HitKind::background, 255};
}

// Central differences of the distance field, at the cost of six evaluations. The common divisor is
// dropped because normalizing removes it.
Vec3 personNormal(const PlacedPerson& p, Vec3 x) {
    const double e = 0.5;
    return normalized(Vec3{personDistance(p, x + Vec3{e, 0, 0}) - personDistance(p, x - Vec3{e, 0, 0}),
                           personDistance(p, x + Vec3{0, e, 0}) - personDistance(p, x - Vec3{0, e, 0}),
                           personDistance(p, x + Vec3{0, 0, e}) - personDistance(p, x - Vec3{0, 0, e})});
}

// Sphere tracing inside the person's bounds.
void hitPerson(const PlacedPerson& p, uint8_t id, Vec3 d, Hit& hit) {
    double t0, t1;
    if (!slab(d, p.boundsMin, p.boundsMax, t0, t1)) return;
    // With the march cut off at the nearest hit so far, whatever it finds is nearer and needs no
    // further comparison.
    t1 = std::min(t1, hit.t);
    // Distances are in mm but t counts depth. For d = (0.75, 0, 1) the length is 1.25, so 100 mm
    // along the ray is 80 of t.
    const double step = 1.0 / length(d);  // distance along the ray per unit of t
    double t = t0;
    // A ray still short of the surface after 200 steps counts as a miss, which bounds the cost of
    // grazing rays.
    for (int i = 0; i < 200 && t < t1; ++i) {
        const Vec3 x = d * t;
        PersonPart part;
        const double dist = personDistance(p, x, &part);
        if (dist < 0.2) {
            const HitKind kind = part == PersonPart::head ? HitKind::head
                                 : part == PersonPart::occluder ? HitKind::occluder
                                                                : HitKind::body;
            hit = {t, personNormal(p, x), kind, id};
            return;
        }
        // Taking only 85 % of the distance leaves a margin where the field overstates it; a full
        // step could jump through the surface.
        t += 0.85 * dist * step;
    }
}

}  // namespace

RenderedDepth renderScene(const Scene& scene, const PinholeCamera& camera, bool parallel) {
    RenderedDepth out;
    out.depth = cv::Mat::zeros(camera.height, camera.width, CV_64FC1);
    out.facing = cv::Mat::zeros(camera.height, camera.width, CV_64FC1);
    out.kind = cv::Mat::zeros(camera.height, camera.width, CV_8UC1);
    out.personId = cv::Mat(camera.height, camera.width, CV_8UC1, cv::Scalar(255));
    std::vector<PlacedPerson> placed;
    for (const Person& person : scene.people) placed.push_back(placePerson(person));

    // Safe to run on several threads without locks: the placed people are only read, and each row
    // belongs to a single range.
    auto renderRows = [&](const tbb::blocked_range<int>& rows) {
        for (int r = rows.begin(); r < rows.end(); ++r) {
            for (int c = 0; c < camera.width; ++c) {
                // The z component must stay 1, since the hit's t is stored directly as depth.
                const Vec3 d{(c - camera.cx) / camera.focal, (r - camera.cy) / camera.focal, 1.0};
                Hit hit;
                for (const Plane& plane : scene.planes) hitPlane(plane, d, hit);
                for (const Box& box : scene.boxes) hitBox(box, d, hit);
                for (size_t i = 0; i < placed.size(); ++i) hitPerson(placed[i], static_cast<uint8_t>(i), d, hit);
                if (hit.kind == HitKind::none) continue;
                out.depth.at<double>(r, c) = hit.t;
                out.facing.at<double>(r, c) = std::abs(dot(hit.normal, normalized(d)));
                out.kind.at<uint8_t>(r, c) = static_cast<uint8_t>(hit.kind);
                out.personId.at<uint8_t>(r, c) = hit.person;
            }
        }
    };
    const tbb::blocked_range<int> all(0, camera.height, 8);
    if (parallel)
        tbb::parallel_for(all, renderRows);
    else
        renderRows(all);
    return out;
}
