#pragma once
// The drawing of one display pass, in three stages around the pose publication.

#include <GL/glu.h>

#include "core/geometry.h"

struct ScenePass {
    GLUquadric* sphereQuadric = nullptr;    // every sphere
    GLUquadric* cylinderQuadric = nullptr;  // direction cylinders, smooth normals
};

// View, lighting, clearing, the point cloud; then creates the pass's two quadrics.
void drawSceneBeforePublication(ScenePass& pass);
// Called inside the publication hold for every head, in order.
void drawHeadSphere(ScenePass& pass, const Vector3f& centre);
void drawHeadDirection(ScenePass& pass, const Vector3f& centre, const Vector3f& directionPoint);
// Votes and clusters when switched on; then deletes the pass's quadrics.
void drawSceneAfterPublication(ScenePass& pass);
