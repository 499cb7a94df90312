/*
 * Loads the viewport, projection and model-view matrices from the trackball camera, and leaves
 * GL_MODELVIEW current for the drawing that follows.
 */
#include "viewer/camera_view.h"

#include <GL/gl.h>
#include <GL/glu.h>

void applyView(const TrackballCamera& camera, const Vector3f& centre, float radius) {
    glViewport(camera.viewport[0], camera.viewport[1], camera.viewport[2], camera.viewport[3]);
    const DepthRange range = viewDepthRange(camera, centre, radius);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(camera.fieldOfView, viewAspect(camera), range.nearPlane, range.farPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLfloat lightPosition[4] = {camera.lightDirection[0], camera.lightDirection[1],
                                      camera.lightDirection[2], 0.0f};
    // OpenGL transforms a light position by the model-view matrix current at the call. Set under
    // the identity, the light stays fixed to the eye; after glMultMatrixf it would turn with the
    // scene. The zero fourth component makes it a directional light.
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    glMultMatrixf(modelViewMatrix(camera.transform).data());
}
