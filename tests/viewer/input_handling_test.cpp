/*
 * Checks how mouse and reshape callbacks change the trackball camera, by calling them directly
 * with no window open. onReshape stores the window size, onMouse uses its height to turn y upwards
 * and starts drags or zooms, and onMotion continues the drag from the last stored position. All of
 * this lives in globals, which the fixture sets to a known view and clears again afterwards.
 */
#include "viewer/input_handling.h"

#include <gtest/gtest.h>

#include "viewer/trackball_camera.h"

namespace {

// The values of GLUT_DOWN and GLUT_UP.
constexpr int pressed = 0, released = 1;

class MouseInput : public testing::Test {
protected:
    void SetUp() override {
        onReshape(800, 600);
        viewerCamera = TrackballCamera{};
        // Set by hand because onReshape leaves the camera's viewport alone.
        viewerCamera.viewport = {0, 0, 800, 600};
        frameSphere(viewerCamera, {0, 0, 1000}, 500);
        flipView(viewerCamera);
    }
    void TearDown() override {
        onReshape(0, 0);
        viewerCamera = TrackballCamera{};
    }
};

TEST_F(MouseInput, ReshapeOnlyStoresTheSize) {
    const RigidTransform before = viewerCamera.transform;
    onReshape(1024, 768);
    EXPECT_EQ(windowWidth, 1024);
    EXPECT_EQ(windowHeight, 768);
    EXPECT_EQ(viewerCamera.viewport[2], 800);  // the display pass applies it
    EXPECT_EQ(viewerCamera.transform.translation, before.translation);
}

struct PressCase {
    int button, y;
    DragMode mode;
    int cameraY;
};

// Window y counts from the top and camera y from the bottom, so 600 - y is stored: 0 becomes 600
// and 599 becomes 1. The left button rotates, the right one pans.
TEST_F(MouseInput, PressesStartDragsWithYFromTheBottom) {
    const PressCase cases[] = {
        {0, 0, DragMode::Rotate, 600},
        {0, 599, DragMode::Rotate, 1},
        {2, 100, DragMode::Pan, 500},
    };
    for (const PressCase& c : cases) {
        onMouse(c.button, pressed, 321, c.y);
        EXPECT_EQ(viewerCamera.mode, c.mode);
        EXPECT_EQ(viewerCamera.lastX, 321);
        EXPECT_EQ(viewerCamera.lastY, c.cameraY);
    }
}

struct WheelCase {
    int button, state;
    float zShift;  // radius 500: one step is 1 mm
};

// Press and release each shift the view by 20, so a wheel notch that reports both moves it by 40.
// Buttons 3 and 7 zoom one way, 4, 5 and 6 the other.
TEST_F(MouseInput, WheelZoomsOnPressAndOnRelease) {
    const WheelCase cases[] = {
        {3, pressed, 20}, {3, released, 20}, {4, pressed, -20}, {4, released, -20},
        {5, pressed, -20}, {6, released, -20}, {7, pressed, 20},
        {1, pressed, 0}, {1, released, 0}, {0, released, 0}, {2, released, 0},
    };
    for (const WheelCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.button << " state " << c.state);
        // The camera is not reset between cases, so each shift is measured from the value just
        // before the event.
        const float before = viewerCamera.transform.translation[2];
        const DragMode mode = viewerCamera.mode;
        onMouse(c.button, c.state, 10, 10);
        EXPECT_FLOAT_EQ(viewerCamera.transform.translation[2] - before, c.zShift);
        EXPECT_EQ(viewerCamera.mode, mode);
    }
}

// The fresh camera has no drag mode yet, and the middle press sets none, so the motion has nothing
// to continue.
TEST_F(MouseInput, MotionWithoutAnyEarlierDragDoesNothing) {
    const RigidTransform before = viewerCamera.transform;
    onMouse(1, pressed, 100, 100);
    onMotion(300, 200);
    EXPECT_EQ(viewerCamera.transform.rotation, before.rotation);
    EXPECT_EQ(viewerCamera.transform.translation, before.translation);
}

TEST_F(MouseInput, MiddleDragContinuesThePreviousPanFromItsLastPosition) {
    onMouse(2, pressed, 100, 100);  // camera y 500
    onMotion(110, 100);
    onMouse(2, released, 110, 100);
    const float x = viewerCamera.transform.translation[0], y = viewerCamera.transform.translation[1];
    // Were this position stored, the next motion would pan from (400, 200) and shift x by -270
    // instead of 20.
    onMouse(1, pressed, 400, 400);  // the middle press starts nothing
    onMotion(130, 90);              // panned from (110, 500) to (130, 510)
    EXPECT_EQ(viewerCamera.mode, DragMode::Pan);
    EXPECT_FLOAT_EQ(viewerCamera.transform.translation[0] - x, 20.0f);
    EXPECT_FLOAT_EQ(viewerCamera.transform.translation[1] - y, 10.0f);
}

TEST_F(MouseInput, LeftDragRotatesAboutTheCentre) {
    const RigidTransform before = viewerCamera.transform;
    onMouse(0, pressed, 400, 300);
    onMotion(500, 250);
    EXPECT_NE(viewerCamera.transform.rotation, before.rotation);
    // The centre starts on the view axis at twice the radius, 2 * 500 = 1000 in front of the eye,
    // and a rotation about it must leave it there.
    const Vector3f centre = transformPoint(viewerCamera.transform, viewerCamera.centre);
    EXPECT_NEAR(centre[0], 0.0f, 0.05f);
    EXPECT_NEAR(centre[1], 0.0f, 0.05f);
    EXPECT_NEAR(centre[2], -1000.0f, 0.05f);
}

}  // namespace
