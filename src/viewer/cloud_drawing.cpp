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
// The mesh's triangles as indices into cloudVertices: a quad's four corners are stored once,
// so the two corners its triangles share are transformed and lit once.
std::vector<GLuint> meshIndices;

void bindVertices() {
    const GLsizei stride = sizeof(NormalVertex);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, stride, cloudVertices.front().normal.val);
    glVertexPointer(3, GL_FLOAT, stride, cloudVertices.front().vertex.val);
}

}  // namespace

void drawCloudAsPoints(const cv::Mat& cloud) {
    cloudVertices.clear();
    forEachCloudPoint(cloud, [](const cv::Vec3f& normal, const cv::Vec3f& a) {
        cloudVertices.push_back({normal, a});
    });
    if (cloudVertices.empty()) return;
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    bindVertices();
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(cloudVertices.size()));
    glPopClientAttrib();
}

void drawCloudAsMesh(const cv::Mat& cloud) {
    cloudVertices.clear();
    meshIndices.clear();
    forEachCloudQuad(cloud, [](const cv::Vec3f& normal, const cv::Vec3f& a, const cv::Vec3f& b,
                               const cv::Vec3f& d, const cv::Vec3f& e) {
        const auto first = static_cast<GLuint>(cloudVertices.size());
        for (const cv::Vec3f* v : {&a, &b, &d, &e}) cloudVertices.push_back({normal, *v});
        // Triangles (a, b, d) and (b, e, d).
        for (GLuint corner : {0u, 1u, 2u, 1u, 3u, 2u}) meshIndices.push_back(first + corner);
    });
    if (meshIndices.empty()) return;
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    bindVertices();
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(meshIndices.size()), GL_UNSIGNED_INT, meshIndices.data());
    glPopClientAttrib();
}
