/*
 * Draws one display pass in three stages that share a ScenePass. The first sets up view and
 * lighting, clears the buffers, draws the cloud and creates two GLU quadrics. The head functions
 * then draw with those quadrics, and the last stage adds the votes if they are switched on and
 * frees both. The order matters, because heads and votes rely on the view and the quadrics left by
 * the first stage.
 */
#include "viewer/scene_rendering.h"

#include <GL/gl.h>

#include "acquisition/point_cloud.h"
#include "core/tracker_params.h"
#include "estimation/frame_results.h"
#include "viewer/camera_view.h"
#include "viewer/cloud_drawing.h"
#include "viewer/cylinder.h"
#include "viewer/input_handling.h"
#include "viewer/lighting.h"
#include "viewer/scene_colours.h"
#include "viewer/trackball_camera.h"

namespace {

constexpr float headSphereRadius = 10.0f;   // mm
constexpr float directionRadius = 8.0f;     // mm
constexpr float voteSphereRadius = 2.0f;    // mm
constexpr float clusterSphereRadius = 3.0f; // mm
constexpr int sphereSlices = 10;
constexpr int sphereStacks = 10;

void setColour(const Colour& colour) { glColor3f(colour[0], colour[1], colour[2]); }

// Reads three floats from `centre`, so a vote's pose can be passed directly with its leading
// values as the position. The matrix is restored so that spheres do not shift one another.
void drawSphereAt(GLUquadric* quadric, const float* centre, float radius) {
    glPushMatrix();
    glTranslatef(centre[0], centre[1], centre[2]);
    gluSphere(quadric, radius, sphereSlices, sphereStacks);
    glPopMatrix();
}

void drawVotes(GLUquadric* quadric) {
    setColour(voteColour);
    for (const Vote& vote : frameVotes) drawSphereAt(quadric, vote.pose.data(), voteSphereRadius);
    // Cluster spheres are larger than vote spheres, so at a shared position the cluster colour is
    // the one seen.
    for (std::size_t k = 0; k < frameClusters.size(); ++k) {
        setColour(clusterColour(k));
        for (const Vote& vote : frameClusters[k]) drawSphereAt(quadric, vote.pose.data(), clusterSphereRadius);
    }
}

}  // namespace

void drawSceneBeforePublication(ScenePass& pass) {
    glEnable(GL_NORMALIZE);
    glEnable(GL_DEPTH_TEST);
    // A window resize reaches the camera here; trackball rotation normalises the mouse by this
    // copy.
    viewerCamera.viewport = {0, 0, windowWidth, windowHeight};
    glViewport(0, 0, windowWidth, windowHeight);
    applyView(viewerCamera, viewerCamera.centre, viewerCamera.radius);
    setupLighting();
    glClearColor(backgroundColour[0], backgroundColour[1], backgroundColour[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_CULL_FACE);

    // A hidden window shows nothing; drawing 300k points into it would cost the tracker its frame rate.
    if (trackerParams.visualize) {
        glPushMatrix();
        setColour(cloudColour);
        if (showTriangles)
            drawCloudAsMesh(pointCloud);
        else
            drawCloudAsPoints(pointCloud);
        glPopMatrix();
    }

    // gluNewQuadric returns null when memory runs out, which is why the later stages test each
    // quadric before using it.
    pass.sphereQuadric = gluNewQuadric();
    pass.cylinderQuadric = gluNewQuadric();
    if (pass.cylinderQuadric) gluQuadricNormals(pass.cylinderQuadric, GLU_SMOOTH);
}

void drawHeadSphere(ScenePass& pass, const Vector3f& centre) {
    if (!pass.sphereQuadric) return;
    setColour(headColour);
    drawSphereAt(pass.sphereQuadric, centre.data(), headSphereRadius);
}

void drawHeadDirection(ScenePass& pass, const Vector3f& centre, const Vector3f& directionPoint) {
    if (!pass.cylinderQuadric) return;
    // No colour is set, so the cylinder takes the current one, the head colour when drawHeadSphere
    // drew just before.
    drawCylinder(centre, directionPoint, directionRadius, pass.cylinderQuadric);
}

void drawSceneAfterPublication(ScenePass& pass) {
    if (showVotes && pass.sphereQuadric) drawVotes(pass.sphereQuadric);
    if (pass.sphereQuadric) gluDeleteQuadric(pass.sphereQuadric);
    if (pass.cylinderQuadric) gluDeleteQuadric(pass.cylinderQuadric);
    // With null pointers, a later call on the same pass draws nothing instead of using freed
    // quadrics.
    pass.sphereQuadric = nullptr;
    pass.cylinderQuadric = nullptr;
}
