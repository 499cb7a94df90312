#include "viewer/cloud_drawing.h"

#include <GL/gl.h>

#include "viewer/cloud_geometry.h"

void drawCloudAsPoints(const cv::Mat& cloud) {
    glBegin(GL_POINTS);
    forEachCloudPoint(cloud, [](const cv::Vec3f& normal, const cv::Vec3f& a) {
        glNormal3fv(normal.val);
        glVertex3fv(a.val);
    });
    glEnd();
}

void drawCloudAsMesh(const cv::Mat& cloud) {
    glBegin(GL_TRIANGLES);
    forEachCloudQuad(cloud, [](const cv::Vec3f& normal, const cv::Vec3f& a, const cv::Vec3f& b,
                               const cv::Vec3f& d, const cv::Vec3f& e) {
        glNormal3fv(normal.val);
        glVertex3fv(a.val);
        glVertex3fv(b.val);
        glVertex3fv(d.val);
        glVertex3fv(b.val);
        glVertex3fv(e.val);
        glVertex3fv(d.val);
    });
    glEnd();
}
