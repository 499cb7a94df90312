#include "viewer/input_handling.h"

#include <GL/glut.h>

#include "viewer/key_commands.h"
#include "viewer/trackball_camera.h"

namespace {

constexpr int leftButton = 0;
constexpr int rightButton = 2;
constexpr int pressed = 0;
constexpr int32_t wheelZoomSteps = 20;

}  // namespace

void onKeyboard(unsigned char key, int, int) {
    runKeyCommand(key);
    glutSwapBuffers();
}

void onMouse(int button, int state, int x, int y) {
    // The camera counts y from the bottom of the window.
    if (button == leftButton && state == pressed) {
        beginDrag(viewerCamera, x, windowHeight - y, DragMode::Rotate);
    } else if (button == rightButton && state == pressed) {
        beginDrag(viewerCamera, x, windowHeight - y, DragMode::Pan);
    } else if ((button & 3) == 3) {
        zoom(viewerCamera, wheelZoomSteps);   // wheel up, on press and on release
    } else if (button & 4) {
        zoom(viewerCamera, -wheelZoomSteps);  // wheel down
    }
}

void onMotion(int x, int y) { drag(viewerCamera, x, windowHeight - y); }

void onReshape(int width, int height) {
    windowWidth = width;
    windowHeight = height;
}
