/*
 * Renders triangles into three parallel images of depth, surface and incidence, with the depth
 * image doubling as the z-buffer. rasteriseMesh drops triangles that reach the near plane and
 * hands the others to rasteriseTriangle, which projects them and tests each pixel centre in their
 * bounding box. An image from emptyIdealDepth can take several meshes in turn, and their order
 * matters only where depths tie.
 */
#include "meshsynth/depth_raster.h"

#include <algorithm>
#include <cmath>

#include "acquisition/point_cloud.h"
#include "common/recording.h"

DepthCamera kinectDepthCamera() {
    DepthCamera camera;
    camera.focal = focalLengthOf(CameraInfo{});
    camera.centreX = principalColumn;
    camera.centreY = principalRow;
    return camera;
}

IdealDepth emptyIdealDepth(const DepthCamera& camera) {
    IdealDepth image;
    image.depth = cv::Mat::zeros(camera.height, camera.width, CV_32FC1);
    image.surface = cv::Mat::zeros(camera.height, camera.width, CV_8UC1);
    image.incidence = cv::Mat::zeros(camera.height, camera.width, CV_32FC1);
    return image;
}

namespace {

struct Projected {
    double u, v, inverseDepth;
};

void rasteriseTriangle(const cv::Vec3d (&p)[3], Surface surface, const DepthCamera& camera, IdealDepth& image) {
    Projected q[3];
    for (int i = 0; i < 3; ++i)
        q[i] = {camera.centreX + camera.focal * p[i][0] / p[i][2], camera.centreY + camera.focal * p[i][1] / p[i][2],
                1.0 / p[i][2]};
    // Twice the signed area on the screen. The weights below are divided by it with its sign, so
    // both windings draw and no back faces are culled; a triangle seen edge-on has no usable
    // weights and is left out.
    const double area = (q[1].u - q[0].u) * (q[2].v - q[0].v) - (q[2].u - q[0].u) * (q[1].v - q[0].v);
    if (std::abs(area) < 1e-12) return;
    // The bounds are clamped to the image before they become integers.
    auto pixel = [](double value, int limit) { return static_cast<int>(std::clamp(value, -1.0, static_cast<double>(limit))); };
    // Only whole pixel centres inside the box are visited: 10.2 to 12.7 gives columns 11 and 12. A
    // box left of the image ends at x1 = -1 and one to the right starts at x0 = width, so both
    // come out empty.
    const int x0 = std::max(0, pixel(std::ceil(std::min({q[0].u, q[1].u, q[2].u})), camera.width));
    const int x1 = std::min(camera.width - 1, pixel(std::floor(std::max({q[0].u, q[1].u, q[2].u})), camera.width));
    const int y0 = std::max(0, pixel(std::ceil(std::min({q[0].v, q[1].v, q[2].v})), camera.height));
    const int y1 = std::min(camera.height - 1, pixel(std::floor(std::max({q[0].v, q[1].v, q[2].v})), camera.height));
    if (x0 > x1 || y0 > y1) return;

    cv::Vec3d normal = (p[1] - p[0]).cross(p[2] - p[0]);
    const double normalLength = cv::norm(normal);
    if (normalLength <= 0) return;
    normal /= normalLength;
    for (int y = y0; y <= y1; ++y) {
        float* depthRow = image.depth.ptr<float>(y);
        uint8_t* surfaceRow = image.surface.ptr<uint8_t>(y);
        float* incidenceRow = image.incidence.ptr<float>(y);
        for (int x = x0; x <= x1; ++x) {
            // Barycentric weights of the pixel centre; inverse depth is linear on the screen.
            const double w0 = ((q[1].u - x) * (q[2].v - y) - (q[2].u - x) * (q[1].v - y)) / area;
            const double w1 = ((q[2].u - x) * (q[0].v - y) - (q[0].u - x) * (q[2].v - y)) / area;
            const double w2 = 1.0 - w0 - w1;
            // A little overlap, so that pixel centres on an edge shared by two triangles are
            // not lost to rounding on both sides.
            constexpr double edgeTolerance = -1e-9;
            if (w0 < edgeTolerance || w1 < edgeTolerance || w2 < edgeTolerance) continue;
            // Halfway on the screen between depths of 1000 and 2000 mm the mean inverse is
            // 0.00075, a depth of 1333 mm; interpolating depth itself would give 1500.
            const double inverse = w0 * q[0].inverseDepth + w1 * q[1].inverseDepth + w2 * q[2].inverseDepth;
            if (inverse <= 0) continue;
            const float z = static_cast<float>(1.0 / inverse);
            // Zero marks an empty pixel, so the first surface is always taken there. On equal
            // depth the one drawn first stays.
            if (depthRow[x] != 0.0f && depthRow[x] <= z) continue;
            depthRow[x] = z;
            surfaceRow[x] = static_cast<uint8_t>(surface);
            const cv::Vec3d ray((x - camera.centreX) / camera.focal, (y - camera.centreY) / camera.focal, 1.0);
            incidenceRow[x] = static_cast<float>(std::abs(normal.dot(ray)) / cv::norm(ray));
        }
    }
}

}  // namespace

void rasteriseMesh(const TriangleMesh& mesh, const DepthCamera& camera, IdealDepth& image, double nearPlane) {
    for (size_t t = 0; t < mesh.triangles.size(); ++t) {
        const cv::Vec3i& tri = mesh.triangles[t];
        const cv::Vec3d p[3] = {mesh.vertices[static_cast<size_t>(tri[0])], mesh.vertices[static_cast<size_t>(tri[1])],
                                mesh.vertices[static_cast<size_t>(tri[2])]};
        // One vertex at or before the plane drops the whole triangle; nothing is clipped. This
        // also keeps the projection's division by depth away from zero for a plane at or beyond
        // zero.
        if (p[0][2] <= nearPlane || p[1][2] <= nearPlane || p[2][2] <= nearPlane) continue;
        rasteriseTriangle(p, mesh.surfaces[t], camera, image);
    }
}
