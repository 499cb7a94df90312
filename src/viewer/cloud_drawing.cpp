#include "viewer/cloud_drawing.h"

#include <vector>

#include <GL/gl.h>

#include "viewer/cloud_geometry.h"

namespace {

// One normal and one vertex per drawn vertex, interleaved; kept from pass to pass so a
// steady cloud needs no new storage. Tracker thread only, like every drawing.
struct NormalVertex {
    cv::Vec3f normal;
    cv::Vec3f vertex;
};
std::vector<NormalVertex> cloudVertices;

void drawVertices(GLenum mode) {
    if (cloudVertices.empty()) return;
    const GLsizei stride = sizeof(NormalVertex);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, stride, cloudVertices.front().normal.val);
    glVertexPointer(3, GL_FLOAT, stride, cloudVertices.front().vertex.val);
    glDrawArrays(mode, 0, static_cast<GLsizei>(cloudVertices.size()));
    glPopClientAttrib();
}

}  // namespace

void drawCloudAsPoints(const cv::Mat& cloud) {
    cloudVertices.clear();
    forEachCloudPoint(cloud, [](const cv::Vec3f& normal, const cv::Vec3f& a) {
        cloudVertices.push_back({normal, a});
    });
    drawVertices(GL_POINTS);
}

void drawCloudAsMesh(const cv::Mat& cloud) {
    cloudVertices.clear();
    forEachCloudQuad(cloud, [](const cv::Vec3f& normal, const cv::Vec3f& a, const cv::Vec3f& b,
                               const cv::Vec3f& d, const cv::Vec3f& e) {
        for (const cv::Vec3f* v : {&a, &b, &d, &b, &e, &d}) cloudVertices.push_back({normal, *v});
    });
    drawVertices(GL_TRIANGLES);
}
