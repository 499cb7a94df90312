#pragma once
// The point cloud drawn vertex by vertex in immediate mode, as the viewer drew it before its
// vertex arrays: the reference its pixels are compared with and its speed measured against.

#include <GL/gl.h>
#include <opencv2/core.hpp>

#include "viewer/cloud_geometry.h"

inline void drawCloudAsPointsImmediately(const cv::Mat& cloud) {
    glBegin(GL_POINTS);
    forEachCloudPoint(cloud, [](const cv::Vec3f& normal, const cv::Vec3f& a) {
        glNormal3fv(normal.val);
        glVertex3fv(a.val);
    });
    glEnd();
}

inline void drawCloudAsMeshImmediately(const cv::Mat& cloud) {
    glBegin(GL_TRIANGLES);
    forEachCloudQuad(cloud, [](const cv::Vec3f& normal, const cv::Vec3f& a, const cv::Vec3f& b,
                               const cv::Vec3f& d, const cv::Vec3f& e) {
        glNormal3fv(normal.val);
        for (const cv::Vec3f* v : {&a, &b, &d, &b, &e, &d}) glVertex3fv(v->val);
    });
    glEnd();
}
