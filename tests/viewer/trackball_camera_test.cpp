/*
 * Checks the trackball camera's functions on plain TrackballCamera values, without opening a
 * window. Most tests frame a sphere of radius 500 centred at z = 1000, change the camera, then
 * inspect its transform or a value derived from it. A drag takes two steps: beginDrag stores the
 * mode and pointer position in the camera, and drag works from them. Transforms that must stay
 * untouched are compared exactly, while rotated points get a tolerance.
 */
#include "viewer/trackball_camera.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

void expectVectorNear(const Vector3f& actual, const Vector3f& expected, float tolerance) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

// Compares bit-for-bit equal values, with no tolerance, so even a rounding error from a needless
// multiplication fails. A NaN fails too, because it equals nothing.
void expectSameTransform(const RigidTransform& a, const RigidTransform& b) {
    for (int i = 0; i < 9; ++i) EXPECT_EQ(a.rotation[i], b.rotation[i]) << "rotation " << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a.translation[i], b.translation[i]) << "translation " << i;
}

// A camera framed as at startup on a scene 1 m away, in an 800 x 800 window.
TrackballCamera framedCamera() {
    // The order counts: frameSphere sets the transform that flipView then turns.
    TrackballCamera camera;
    camera.viewport = {0, 0, 800, 800};
    frameSphere(camera, {0, 0, 1000}, 500);
    flipView(camera);
    return camera;
}

TEST(TrackballCamera, FrameSphereLooksAtTheCentreFromTwiceTheRadius) {
    TrackballCamera camera;
    frameSphere(camera, {0, 0, 1000}, 500);
    // The centre at z = 1000 moves to 1000 - 2000 = -1000, which is two radii in front of an eye
    // that looks along -z.
    expectSameTransform(camera.transform, pureTranslation({0, 0, -2000}));
    expectVectorNear(camera.centreInEye, {0, 0, -1000}, 0.0f);
    EXPECT_EQ(camera.radius, 500.0f);
}

TEST(TrackballCamera, FlipViewShowsTheCloudUprightAsTheSensorSeesIt) {
    // Framing alone would put the point at z = 1100 at eye z = -900, nearer than the centre. The
    // flip has to reverse y and z about the centre while leaving the centre at -1000 and x
    // unmirrored.
    const TrackballCamera camera = framedCamera();
    const Vector3f centre = transformPoint(camera.transform, {0, 0, 1000});
    expectVectorNear(centre, {0, 0, -1000}, 1e-3f);
    const Vector3f right = transformPoint(camera.transform, {100, 0, 1000});
    const Vector3f below = transformPoint(camera.transform, {0, 100, 1000});
    const Vector3f farther = transformPoint(camera.transform, {0, 0, 1100});
    EXPECT_GT(right[0], centre[0]);    // sensor x to the right of the screen
    EXPECT_LT(below[1], centre[1]);    // sensor y down the screen
    EXPECT_LT(farther[2], centre[2]);  // depth away from the viewer
}

struct RangeCase {
    const char* name;
    Vector3f eyeShift;  // added to the framed transform's translation
    float radius;
    float expectedNear, expectedFar;
};

TEST(TrackballCamera, DepthRangeEnclosesTheScene) {
    // Framed, the centre is 1000 away, so near is 1000 - 500 = 500 and far is 1000 + 8 * 500 =
    // 5000. Moving the eye 600 forward leaves 400: far becomes 400 + 4000 = 4400, and near would
    // be -100, so a small positive value takes its place. The sideways shift changes nothing
    // because depth is measured along the view axis; the straight distance of about 1044 would
    // give a near plane of 544.
    const RangeCase cases[] = {
        {"framed", {0, 0, 0}, 500, 500, 5000},
        {"eye inside the sphere", {0, 0, 600}, 500, 0.05f, 4400},  // ze = -400
        {"centre beside the axis", {300, 0, 0}, 500, 500, 5000},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TrackballCamera camera;
        frameSphere(camera, {0, 0, 1000}, c.radius);
        for (int i = 0; i < 3; ++i) camera.transform.translation[i] += c.eyeShift[i];
        const DepthRange range = viewDepthRange(camera, camera.centre, camera.radius);
        EXPECT_FLOAT_EQ(range.nearPlane, c.expectedNear);
        EXPECT_FLOAT_EQ(range.farPlane, c.expectedFar);
    }
}

TEST(TrackballCamera, UnusableDepthRangeFallsBackToTheDefault) {
    TrackballCamera unframed;  // radius 0, centre at the eye: near = far = 0
    const DepthRange range = viewDepthRange(unframed, unframed.centre, unframed.radius);
    EXPECT_EQ(range.nearPlane, defaultDepthRange.nearPlane);
    EXPECT_EQ(range.farPlane, defaultDepthRange.farPlane);

    TrackballCamera behind;  // zoomed past the scene: far would lie before near
    frameSphere(behind, {0, 0, 1000}, 500);
    // The centre ends at eye z = 1000 - 2000 + 10000 = 9000, behind the viewer. Eight radii beyond
    // a depth of -9000 is still -5000, so no usable far plane exists.
    behind.transform.translation[2] += 10000;
    const DepthRange passed = viewDepthRange(behind, behind.centre, behind.radius);
    EXPECT_EQ(passed.nearPlane, defaultDepthRange.nearPlane);
    EXPECT_EQ(passed.farPlane, defaultDepthRange.farPlane);
}

TEST(TrackballCamera, AspectIsWidthOverHeightAndOneWithoutArea) {
    TrackballCamera camera;
    camera.viewport = {0, 0, 800, 400};
    EXPECT_FLOAT_EQ(viewAspect(camera), 2.0f);
    // A height of zero must not be divided by; the expected aspect is then 1.
    camera.viewport = {0, 0, 800, 0};
    EXPECT_FLOAT_EQ(viewAspect(camera), 1.0f);
}

TEST(TrackballCamera, ZoomAndPanScaleWithTheRadius) {
    TrackballCamera camera;
    frameSphere(camera, {0, 0, 1000}, 500);
    // At radius 500 one unit moves the scene by 1 along z: -2000 + 20 = -1980, then -1980 - 40 =
    // -2020.
    zoom(camera, 20);
    EXPECT_FLOAT_EQ(camera.transform.translation[2], -1980.0f);
    zoom(camera, -40);
    EXPECT_FLOAT_EQ(camera.transform.translation[2], -2020.0f);

    beginDrag(camera, 100, 100, DragMode::Pan);
    // The pointer moves by +10 and -5, and both differences reach the translation with their
    // signs. The stored position must follow to (110, 95), so that a further drag measures from
    // there and not from the start of the gesture.
    drag(camera, 110, 95);
    EXPECT_FLOAT_EQ(camera.transform.translation[0], 10.0f);
    EXPECT_FLOAT_EQ(camera.transform.translation[1], -5.0f);
    EXPECT_EQ(camera.lastX, 110);
    EXPECT_EQ(camera.lastY, 95);
    EXPECT_EQ(camera.mode, DragMode::Pan);
}

TEST(TrackballCamera, UnframedCameraIgnoresZoomAndPan) {
    TrackballCamera camera;
    // The radius is still 0, so steps that scale with it come to nothing and the transform stays
    // at its default.
    zoom(camera, 20);
    beginDrag(camera, 0, 0, DragMode::Pan);
    drag(camera, 50, 50);
    expectSameTransform(camera.transform, RigidTransform{});
}

TEST(TrackballCamera, DragWithoutModeDoesNothingAtAll) {
    TrackballCamera camera = framedCamera();
    const RigidTransform before = camera.transform;
    // No beginDrag came before, so even the stored pointer position must stay at 0 instead of
    // taking 400 and 300.
    drag(camera, 400, 300);
    expectSameTransform(camera.transform, before);
    EXPECT_EQ(camera.lastX, 0);
    EXPECT_EQ(camera.lastY, 0);
}

TEST(TrackballCamera, DragThatDoesNotMoveLeavesTheTransform) {
    TrackballCamera camera = framedCamera();
    const RigidTransform before = camera.transform;
    beginDrag(camera, 400, 400, DragMode::Rotate);
    drag(camera, 400, 400);
    expectSameTransform(camera.transform, before);
}

TEST(TrackballCamera, RotationKeepsTheCentreOnScreen) {
    TrackballCamera camera = framedCamera();
    beginDrag(camera, 300, 350, DragMode::Rotate);
    // Two drags in a row show that the turns combine about the sphere's centre. A turn about the
    // eye would swing the centre away from (0, 0, -1000). The tolerance of 0.05 leaves room for
    // float rounding at coordinates near 1000.
    drag(camera, 520, 480);
    drag(camera, 600, 200);
    expectVectorNear(transformPoint(camera.transform, camera.centre), camera.centreInEye, 0.05f);
    EXPECT_EQ(camera.mode, DragMode::Rotate);
}

TEST(TrackballCamera, DragRightTurnsTheNearSurfaceRight) {
    TrackballCamera camera = framedCamera();
    // After the flip this point lies at eye z = -600, 400 nearer to the viewer than the centre,
    // with x = 0. The margin of 10 below rules out a pass by rounding alone.
    const Vector3f nearPoint{0, 0, 600};  // between the centre and the sensor
    const float before = transformPoint(camera.transform, nearPoint)[0];
    beginDrag(camera, 400, 400, DragMode::Rotate);
    drag(camera, 480, 400);
    EXPECT_GT(transformPoint(camera.transform, nearPoint)[0], before + 10.0f);
}

TEST(TrackballCamera, MotionOutsideTheWindowIsClampedToTheEdge) {
    TrackballCamera outside = framedCamera(), edge = framedCamera();
    beginDrag(outside, 400, 400, DragMode::Rotate);
    beginDrag(edge, 400, 400, DragMode::Rotate);
    // The position (5000, -300) is limited to (800, 0) in the 800 x 800 viewport. The limit is the
    // full width, not 799, and the two transforms must agree exactly.
    drag(outside, 5000, -300);
    drag(edge, 800, 0);
    expectSameTransform(outside.transform, edge.transform);
}

TEST(TrackballCamera, RotationWithoutViewportKeepsTheTransformFinite) {
    TrackballCamera camera;
    frameSphere(camera, {0, 0, 1000}, 500);
    const RigidTransform before = camera.transform;
    // The viewport was never set, so there is no window size to scale the pointer by. The rotation
    // must be skipped, not computed from a division by zero.
    beginDrag(camera, 10, 10, DragMode::Rotate);
    drag(camera, 30, 40);
    expectSameTransform(camera.transform, before);
}

TEST(TrackballCamera, ModelViewMatrixIsColumnMajor) {
    RigidTransform transform;
    transform.rotation = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    transform.translation = {10, 11, 12};
    // The rotation is stored row by row, so its first column is 1, 4, 7. The translation fills
    // entries 12 to 14, the layout OpenGL expects.
    const std::array<float, 16> expected{1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, 10, 11, 12, 1};
    EXPECT_EQ(modelViewMatrix(transform), expected);
}

}  // namespace
