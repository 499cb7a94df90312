#pragma once
// A closed cylinder between two points.

#include <GL/glu.h>

#include "viewer/rigid_transform.h"

// Cylinder of `radius` from `from` to `to`, capped by disks at both ends.
void drawCylinder(const Vector3f& from, const Vector3f& to, float radius, GLUquadric* quadric);
