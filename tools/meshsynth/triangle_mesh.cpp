/*
 * Builds ellipsoids and boxes around the origin and merges such parts into one mesh under a rigid
 * motion. Vertices, triangles and surfaces are parallel lists: triangles index into the vertices,
 * and surfaces holds one entry per triangle, so whatever adds a triangle must add a surface too.
 */
#include "meshsynth/triangle_mesh.h"

#include <cmath>

void appendMesh(TriangleMesh& mesh, const TriangleMesh& part, const cv::Matx33d& rotation,
                const cv::Vec3d& translation) {
    // Taken before the part's vertices are added, as its indices count from 0: with 100 vertices
    // present, index 3 becomes 103. The part must not be the mesh itself, whose vectors grow
    // during these loops.
    const int base = static_cast<int>(mesh.vertices.size());
    for (const cv::Vec3d& v : part.vertices) mesh.vertices.push_back(rotation * v + translation);
    for (const cv::Vec3i& t : part.triangles) mesh.triangles.emplace_back(t[0] + base, t[1] + base, t[2] + base);
    mesh.surfaces.insert(mesh.surfaces.end(), part.surfaces.begin(), part.surfaces.end());
}

cv::Matx33d rotationFromAngles(double a, double b, double c) {
    const double k = CV_PI / 180.0;
    const double ca = std::cos(a * k), sa = std::sin(a * k);
    const double cb = std::cos(b * k), sb = std::sin(b * k);
    const double cc = std::cos(c * k), sc = std::sin(c * k);
    const cv::Matx33d rx(1, 0, 0, 0, ca, -sa, 0, sa, ca);
    const cv::Matx33d ry(cb, 0, sb, 0, 1, 0, -sb, 0, cb);
    const cv::Matx33d rz(cc, -sc, 0, sc, cc, 0, 0, 0, 1);
    // The rightmost factor acts first on a vector: the turn by c about z, then b about y, then a
    // about x.
    return rx * ry * rz;
}

TriangleMesh ellipsoidMesh(const cv::Vec3d& radii, int rings, Surface surface) {
    const int columns = 2 * rings;
    std::vector<cv::Vec3d> points;
    // Rings from just below the -y pole to just above the +y pole; the caps close the ends.
    for (int r = 1; r < rings; ++r) {
        // The poles are left out because a whole ring would collapse to one point there. With 8
        // rings, v runs from 22.5 to 157.5 degrees in 7 rows. At least 2 rings are needed to give
        // one row.
        const double v = CV_PI * r / rings;
        for (int c = 0; c < columns; ++c) {
            const double u = 2 * CV_PI * c / columns;
            points.emplace_back(radii[0] * std::sin(v) * std::sin(u), -radii[1] * std::cos(v),
                                -radii[2] * std::sin(v) * std::cos(u));
        }
    }
    TriangleMesh mesh;
    appendRingGrid(mesh, points, rings - 1, columns, [&](int) { return surface; });
    return mesh;
}

TriangleMesh boxMesh(const cv::Vec3d& half, Surface surface) {
    TriangleMesh mesh;
    // Bits 0, 1 and 2 of the corner number choose the sign of x, y and z, so corner 5 is (+, -,
    // +).
    for (int i = 0; i < 8; ++i)
        mesh.vertices.emplace_back(i & 1 ? half[0] : -half[0], i & 2 ? half[1] : -half[1], i & 4 ? half[2] : -half[2]);
    // Corners go round each face, so the split along the first and third gives two triangles that
    // cover it: 0, 1, 3 and 0, 3, 2.
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& f : faces) {
        mesh.triangles.emplace_back(f[0], f[1], f[2]);
        mesh.triangles.emplace_back(f[0], f[2], f[3]);
        mesh.surfaces.push_back(surface);
        mesh.surfaces.push_back(surface);
    }
    return mesh;
}
