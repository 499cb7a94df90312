#include "service/main_loop.h"

#include <chrono>
#include <thread>

#include <GL/freeglut.h>
#include <tbb/task_arena.h>

#include "acquisition/depth_sensor.h"
#include "acquisition/frame_arrival.h"
#include "core/tracker_params.h"
#include "estimation/frame_results.h"
#include "estimation/pose_estimator.h"
#include "service/frame_timing.h"
#include "service/publication.h"
#include "service/quick_exit.h"
#include "service/thread_budget.h"
#include "service/tracked_publication.h"
#include "service/tracker.h"
#include "viewer/input_handling.h"
#include "viewer/scene_rendering.h"

namespace {
constexpr int windowSize = 800;  // pixels, both sides
constexpr unsigned displayMode = GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH;
static_assert(displayMode == 18, "RGBA, double buffering and a depth buffer");
constexpr const char* windowTitle = "Velmora (press h for list of available commands)";

using Clock = std::chrono::steady_clock;
const auto frameInterval =
    std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(cameraFrameSeconds));

// What the frame containers were estimated from; tracker thread only.
struct LastEstimate {
    bool done = false;
    bool hasFrame = false;
    uint32_t frameId = 0;
    EstimatorSettings settings;
};
LastEstimate lastEstimate;

ThreadBudget& threadBudget() {
    static ThreadBudget budget(tbb::this_task_arena::max_concurrency());
    return budget;
}

// The thread count does not change the results.
bool sameResults(const EstimatorSettings& a, const EstimatorSettings& b) {
    return a.maxVariance == b.maxVariance && a.clusterRadiusRatio == b.clusterRadiusRatio &&
           a.refineRadiusRatio == b.refineRadiusRatio && a.stride == b.stride && a.headThreshold == b.headThreshold;
}

// A successful update of a frame the cycle has already taken brings nothing new.
bool takeFrame() {
    if (!updatePointCloud()) return false;
    const uint32_t id = depthSensor.depthMetaData.FrameID();
    if (lastEstimate.hasFrame && id == lastEstimate.frameId) return false;
    lastEstimate.hasFrame = true;
    lastEstimate.frameId = id;
    return true;
}

SteadyTime arrivalOfTakenFrame(SteadyTime taken) {
    SteadyTime arrival;
    return frameArrival(depthSensor.depthMetaData.Timestamp(), arrival) ? arrival : taken;
}

void estimateFrame(const EstimatorSettings& settings, bool newFrame, SteadyTime arrival) {
    frameMeans.clear();
    frameVotes.clear();
    frameClusters.clear();
    const int fixed = trackerThreadsSetting();
    estimatorThreads = fixed > 0 ? fixed : threadBudget().threads();
    const auto start = Clock::now();
    poseEstimator->estimate(minForegroundProbability, trackerWorkspace());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (fixed == 0) threadBudget().record(seconds);
    if (newFrame) trackerFrameTimings.frameEstimated(arrival, seconds, estimatorThreads);
    lastEstimate.done = true;
    lastEstimate.settings = settings;
}

// A shown window is drawn again when what it shows may have changed: after a new estimate
// (the frame cycle asks), after every key, mouse and size event (below), and when uncovered
// (GLUT asks). An unchanged scene is not drawn again, so a camera without frames costs nothing.
void onMouseRedrawn(int button, int state, int x, int y) {
    onMouse(button, state, x, y);
    glutPostRedisplay();
}
void onMotionRedrawn(int x, int y) {
    onMotion(x, y);
    glutPostRedisplay();
}
void onKeyboardRedrawn(unsigned char key, int x, int y) {
    onKeyboard(key, x, y);
    glutPostRedisplay();
}
void onReshapeRedrawn(int width, int height) {
    onReshape(width, height);
    glutPostRedisplay();
}

}  // namespace

void runMainLoop() {
    glutInitWindowSize(windowSize, windowSize);
    glutInitDisplayMode(displayMode);
    char program[] = "JavaKestrune.exe";
    char config[] = "config.txt";
    char* arguments[] = {program, config, nullptr};
    int argumentCount = 2;
    glutInit(&argumentCount, arguments);
    glutCreateWindow(windowTitle);
    if (!trackerParams.visualize) glutHideWindow();

    glutDisplayFunc(onDisplay);
    glutMouseFunc(onMouseRedrawn);
    glutMotionFunc(onMotionRedrawn);
    glutKeyboardFunc(onKeyboardRedrawn);
    glutReshapeFunc(onReshapeRedrawn);
    glutIdleFunc(onIdle);
    // After glutInit, so that this runs before any exit handler freeglut has registered.
    endProcessQuicklyAtExit();
    glutMainLoop();
}

void onIdle() {
    if (!trackerParams.visualize) onDisplay();
    runFrameCycle();
}

void onDisplay() {
    // A hidden window shows nothing: its pass only publishes, without drawing or swapping.
    if (!trackerParams.visualize) {
        publishHeadPoses(nullptr);
        trackerFrameTimings.framePublished(Clock::now());
        return;
    }
    ScenePass pass;
    drawSceneBeforePublication(pass);
    publishHeadPoses(&pass);
    trackerFrameTimings.framePublished(Clock::now());
    drawSceneAfterPublication(pass);
    glutSwapBuffers();
}

void runFrameCycle() {
    const auto cycleStart = Clock::now();
    // A failed update has printed its reason; the previous frame stays. Estimating it again
    // with the same settings would give the same results, so the containers keep them.
    const bool newFrame = takeFrame();
    const EstimatorSettings settings = settingsFromTrackerParams();
    if (newFrame || !lastEstimate.done || !sameResults(settings, lastEstimate.settings)) {
        const SteadyTime arrival = newFrame ? arrivalOfTakenFrame(Clock::now()) : cycleStart;
        estimateFrame(settings, newFrame, arrival);
        // Tracks move on with new frames, at their arrival; a frame estimated again leaves them.
        if (newFrame) updateTrackedHeads(std::chrono::duration<double>(arrival.time_since_epoch()).count());
        if (trackerParams.visualize) glutPostRedisplay();
    }
    // A camera that delivers nothing (none there, unplugged, not generating) may fail or
    // return at once: the next attempt waits out the frame, so the loop does not spin.
    if (!newFrame) std::this_thread::sleep_until(cycleStart + frameInterval);
}
