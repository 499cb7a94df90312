#pragma once
// Triangle meshes in millimetres, with one surface material per triangle.

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

enum class Surface : uint8_t { none = 0, skin, hair, cloth, wall };

struct TriangleMesh {
    std::vector<cv::Vec3d> vertices;
    std::vector<cv::Vec3i> triangles;  // vertex indices
    std::vector<Surface> surfaces;     // one per triangle
};

// Appends `part` to `mesh`, its vertices moved by rotation then translation.
void appendMesh(TriangleMesh& mesh, const TriangleMesh& part, const cv::Matx33d& rotation,
                const cv::Vec3d& translation);

// A closed grid surface: `rows` rings of `columns` points each (row-major in `points`),
// joined ring to ring, each ring closed on itself; the first and last rings are capped by a
// fan around their mean point. `surfaceOf(row)` gives the material of the band below a row.
template <typename SurfaceOf>
void appendRingGrid(TriangleMesh& mesh, const std::vector<cv::Vec3d>& points, int rows, int columns,
                    SurfaceOf surfaceOf);

// Rx(a)·Ry(b)·Rz(c), angles in degrees.
cv::Matx33d rotationFromAngles(double a, double b, double c);

// An ellipsoid with half-axes `radii`, centred at the origin, `rings` x 2*`rings` facets.
TriangleMesh ellipsoidMesh(const cv::Vec3d& radii, int rings, Surface surface);

// A box with half-sizes `half`, centred at the origin.
TriangleMesh boxMesh(const cv::Vec3d& half, Surface surface);

template <typename SurfaceOf>
void appendRingGrid(TriangleMesh& mesh, const std::vector<cv::Vec3d>& points, int rows, int columns,
                    SurfaceOf surfaceOf) {
    const int base = static_cast<int>(mesh.vertices.size());
    mesh.vertices.insert(mesh.vertices.end(), points.begin(), points.end());
    auto at = [&](int r, int c) { return base + r * columns + (c % columns); };
    for (int r = 0; r + 1 < rows; ++r) {
        const Surface s = surfaceOf(r);
        for (int c = 0; c < columns; ++c) {
            mesh.triangles.emplace_back(at(r, c), at(r + 1, c), at(r + 1, c + 1));
            mesh.triangles.emplace_back(at(r, c), at(r + 1, c + 1), at(r, c + 1));
            mesh.surfaces.push_back(s);
            mesh.surfaces.push_back(s);
        }
    }
    for (int end = 0; end < 2; ++end) {
        const int r = end == 0 ? 0 : rows - 1;
        cv::Vec3d mean(0, 0, 0);
        for (int c = 0; c < columns; ++c) mean += points[static_cast<size_t>(r * columns + c)];
        mesh.vertices.push_back(mean / columns);
        const int centre = static_cast<int>(mesh.vertices.size()) - 1;
        const Surface s = surfaceOf(end == 0 ? 0 : rows - 2);
        for (int c = 0; c < columns; ++c) {
            mesh.triangles.emplace_back(centre, at(r, c), at(r, c + 1));
            mesh.surfaces.push_back(s);
        }
    }
}
