/*
 * Varies one head mesh into different heads in two steps. drawHeadMorph picks bump centres from
 * the mesh's own vertices along with random proportions, and morphHeadMesh sums the bumps at each
 * vertex, moves it along its normal and scales the result. Centres and radii are in the unscaled
 * mesh's millimetres, so a morph belongs with the mesh it was drawn from.
 */
#include "meshsynth/head_morph.h"

#include <cmath>

#include "common/seeded_engine.h"

namespace {

// `among` must not be empty, or size() - 1 wraps to a huge index.
const cv::Vec3d& randomVertex(const std::vector<const cv::Vec3d*>& among, std::mt19937_64& engine) {
    return *among[std::uniform_int_distribution<size_t>(0, among.size() - 1)(engine)];
}

HeadBump drawBump(const cv::Vec3d& at, double minRadius, double maxRadius, double maxHeight,
                  std::mt19937_64& engine) {
    HeadBump b;
    b.centre = {std::abs(at[0]), at[1], at[2]};
    b.radius = uniform(engine, minRadius, maxRadius);
    b.height = uniform(engine, -maxHeight, maxHeight);
    return b;
}

// Unit normals per vertex (the area-weighted mean of its triangles'), outwards: the mesh's
// winding is flipped when its signed volume is negative.
std::vector<cv::Vec3d> vertexNormals(const TriangleMesh& mesh) {
    std::vector<cv::Vec3d> normals(mesh.vertices.size(), cv::Vec3d(0, 0, 0));
    double volume = 0;
    for (const cv::Vec3i& t : mesh.triangles) {
        const cv::Vec3d &a = mesh.vertices[static_cast<size_t>(t[0])], &b = mesh.vertices[static_cast<size_t>(t[1])],
                        &c = mesh.vertices[static_cast<size_t>(t[2])];
        const cv::Vec3d n = (b - a).cross(c - a);
        // Each term is six times the signed volume of the tetrahedron from the origin to the
        // triangle; only the sign of the sum is used.
        volume += a.dot(b.cross(c));
        for (int k = 0; k < 3; ++k) normals[static_cast<size_t>(t[k])] += n;
    }
    const double outwards = volume < 0 ? -1 : 1;
    for (cv::Vec3d& n : normals) {
        const double length = cv::norm(n);
        n = length > 0 ? n * (outwards / length) : cv::Vec3d(0, 0, 0);
    }
    return normals;
}

// The bump and its mirror image are added, so a centre on the mid-plane lifts by twice `height`,
// while at x = 40 with radius 20 the mirror adds almost nothing.
double bumpAt(const HeadBump& b, const cv::Vec3d& v) {
    const cv::Vec3d mirrored(-b.centre[0], b.centre[1], b.centre[2]);
    const double s = 2 * b.radius * b.radius;
    return b.height * (std::exp(-cv::norm(v - b.centre, cv::NORM_L2SQR) / s) +
                       std::exp(-cv::norm(v - mirrored, cv::NORM_L2SQR) / s));
}

}  // namespace

HeadMorph drawHeadMorph(const TriangleMesh& mesh, double size, std::mt19937_64& engine) {
    HeadMorph m;
    m.size = size;
    m.proportions = {uniform(engine, 0.92, 1.08), 1, uniform(engine, 0.92, 1.08)};
    std::vector<const cv::Vec3d*> face, all;
    for (const cv::Vec3d& v : mesh.vertices) {
        all.push_back(&v);
        if (v[2] < faceBumpDepth) face.push_back(&v);
    }
    if (all.empty()) return m;
    // A mesh with no vertex in front of the limit draws its face bumps from the whole head.
    if (face.empty()) face = all;
    for (int i = 0; i < faceBumps; ++i) m.bumps.push_back(drawBump(randomVertex(face, engine), 15, 35, maxFaceBump, engine));
    for (int i = 0; i < skullBumps; ++i) m.bumps.push_back(drawBump(randomVertex(all, engine), 30, 60, maxSkullBump, engine));
    return m;
}

TriangleMesh morphHeadMesh(const TriangleMesh& mesh, const HeadMorph& morph) {
    TriangleMesh out = mesh;
    const std::vector<cv::Vec3d> normals = vertexNormals(mesh);
    const cv::Vec3d scale = morph.proportions * morph.size;
    for (size_t i = 0; i < out.vertices.size(); ++i) {
        const cv::Vec3d& v = mesh.vertices[i];
        double lift = 0;
        for (const HeadBump& b : morph.bumps) lift += bumpAt(b, v);
        // The scale applies to the lift too: a 6 mm sideways bump becomes 6.8 mm at size 1.05 and
        // width 1.08. Bumps are evaluated on the input vertices, so the order of vertices has no
        // effect.
        out.vertices[i] = (v + lift * normals[i]).mul(scale);
    }
    return out;
}
