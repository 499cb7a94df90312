/*
 * Opens the GLUT window and runs the tracker from its callbacks, on the thread that calls
 * runMainLoop. The idle callback takes a depth frame and estimates it into the frame containers;
 * the display callback draws and publishes what they hold. Drawing and estimating therefore
 * alternate and never overlap.
 */
#include "service/main_loop.h"

#include <GL/freeglut.h>

#include "acquisition/depth_sensor.h"
#include "core/tracker_params.h"
#include "estimation/frame_results.h"
#include "estimation/pose_estimator.h"
#include "service/publication.h"
#include "service/quick_exit.h"
#include "service/tracker.h"
#include "viewer/input_handling.h"
#include "viewer/scene_rendering.h"

namespace {
constexpr int windowSize = 800;  // pixels, both sides
constexpr unsigned displayMode = GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH;
static_assert(displayMode == 18, "RGBA, double buffering and a depth buffer");
constexpr const char* windowTitle = "Velmora (press h for list of available commands)";
}  // namespace

void runMainLoop() {
    glutInitWindowSize(windowSize, windowSize);
    glutInitDisplayMode(displayMode);
    // glutInit may edit the argument list and its count, so it gets writable local arrays, ended
    // by a null pointer.
    char program[] = "JavaKestrune.exe";
    char config[] = "config.txt";
    char* arguments[] = {program, config, nullptr};
    int argumentCount = 2;
    glutInit(&argumentCount, arguments);
    glutCreateWindow(windowTitle);
    if (!trackerParams.visualize) glutHideWindow();

    glutDisplayFunc(onDisplay);
    glutMouseFunc(onMouse);
    glutMotionFunc(onMotion);
    glutKeyboardFunc(onKeyboard);
    glutReshapeFunc(onReshape);
    glutIdleFunc(onIdle);
    // After glutInit, so that this runs before any exit handler freeglut has registered.
    endProcessQuicklyAtExit();
    glutMainLoop();
}

void onIdle() {
    // The poses are published in the display pass, so a hidden window needs this call. It
    // publishes the result of the cycle before.
    if (!trackerParams.visualize) onDisplay();
    runFrameCycle();
}

void onDisplay() {
    ScenePass pass;
    drawSceneBeforePublication(pass);
    // Publishing sits between the two drawing steps because it draws the heads into the same pass.
    publishHeadPoses(&pass);
    drawSceneAfterPublication(pass);
    glutSwapBuffers();
    glutPostRedisplay();
}

void runFrameCycle() {
    // A failed update has printed its reason; the previous frame is estimated again.
    updatePointCloud();
    // publishHeadPoses takes each entry of frameMeans as a current head, so old entries have to go
    // before the estimate.
    frameMeans.clear();
    frameVotes.clear();
    frameClusters.clear();
    poseEstimator->estimate(minForegroundProbability);
}
