#pragma once
// The drawing of one display pass, in three stages around the pose publication.

#include <GL/glu.h>

#include "service/publication_math.h"

struct ScenePass {
    GLUquadric* sphereQuadric = nullptr;    // every sphere
    GLUquadric* cylinderQuadric = nullptr;  // direction cylinders, smooth normals
};

// View, lighting, clearing, the point cloud; then creates the pass's two quadrics.
void drawSceneBeforePublication(ScenePass& pass);
// Called inside the publication hold for every head, in order.
void drawHeadSphere(ScenePass& pass, const Point3& centre);
void drawHeadDirection(ScenePass& pass, const Point3& centre, const Point3& directionPoint);
// Votes and clusters when switched on; then deletes the pass's quadrics.
void drawSceneAfterPublication(ScenePass& pass);
