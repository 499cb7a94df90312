/*
 * Gives the drawing tests one shared GLUT window and the means to judge what was drawn in it. A
 * test opens the window, draws, projects a world point to window coordinates, reads the pixel
 * there and classifies its colour. Projection and reading use the GL state current at the call, so
 * both must follow the drawing.
 */
#include "gl_window.h"

#include <cmath>
#include <cstdlib>

#include <GL/glu.h>
#include <GL/freeglut.h>

bool openTestWindow() {
    static bool open = false;
    // Later calls stop here, because freeglut ends the process on a second glutInit.
    if (open) return true;
    const char* display = std::getenv("DISPLAY");
    // Tested before glutInit, which exits the process instead of returning an error when it finds
    // no display.
    if (display == nullptr || *display == '\0') return false;
    int argc = 1;
    char name[] = "viewer_test";
    char* argv[] = {name, nullptr};
    glutInitWindowSize(testWindowSize, testWindowSize);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInit(&argc, argv);
    glutCreateWindow("viewer test");
    glutDisplayFunc([] {});
    // Handles the window's first events without glutMainLoop, which would not return to the test.
    for (int i = 0; i < 10; ++i) glutMainLoopEvent();
    open = true;
    return true;
}

Rgb readPixel(int x, int y) {
    float rgb[3] = {0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_FLOAT, rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

std::array<double, 3> projectToWindow(const std::array<float, 3>& point) {
    GLdouble modelView[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    std::array<double, 3> window{};
    gluProject(point[0], point[1], point[2], modelView, projection, viewport, &window[0], &window[1], &window[2]);
    return window;
}

// The lead of 0.2 over both other channels keeps white and grey out: (1, 1, 1) is bright enough
// but leads nowhere.
bool isGreen(const Rgb& c) { return c[1] > 0.3f && c[1] > c[0] + 0.2f && c[1] > c[2] + 0.2f; }
bool isBlue(const Rgb& c) { return c[2] > 0.3f && c[2] > c[0] + 0.2f && c[2] > c[1] + 0.2f; }
bool isRed(const Rgb& c) { return c[0] > 0.3f && c[0] > c[1] + 0.2f && c[0] > c[2] + 0.2f; }
bool isWhite(const Rgb& c) { return c[0] > 0.99f && c[1] > 0.99f && c[2] > 0.99f; }
bool isLightBlue(const Rgb& c) {
    return c[2] > 0.85f && c[2] > c[0] + 0.01f && std::abs(c[0] - c[1]) < 0.02f && c[0] > 0.6f;
}
bool isNotGreen(const Rgb& c) { return !isGreen(c); }
bool isNoMarker(const Rgb& c) { return !isGreen(c) && !isBlue(c) && !isRed(c); }
