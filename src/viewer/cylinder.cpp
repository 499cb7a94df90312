/*
 * Draws a closed cylinder by moving the origin to one end, turning local +z onto the segment, and
 * emitting the wall and both disks in that turned frame.
 */
#include "viewer/cylinder.h"

#include <GL/gl.h>

#include "viewer/cylinder_orientation.h"

void drawCylinder(const Vector3f& from, const Vector3f& to, float radius, GLUquadric* quadric) {
    constexpr int slices = 10;
    const CylinderOrientation turn = cylinderOrientation(from, to);
    glPushMatrix();
    glTranslatef(from[0], from[1], from[2]);
    glRotatef(turn.angleDegrees, turn.axis[0], turn.axis[1], turn.axis[2]);
    gluQuadricOrientation(quadric, GLU_OUTSIDE);
    gluCylinder(quadric, radius, radius, turn.length, slices, 1);
    // gluDisk faces +z, so the base disk is reversed to face out of the cylinder.
    gluQuadricOrientation(quadric, GLU_INSIDE);
    gluDisk(quadric, 0.0, radius, slices, 1);
    glTranslatef(0.0f, 0.0f, turn.length);
    gluQuadricOrientation(quadric, GLU_OUTSIDE);
    gluDisk(quadric, 0.0, radius, slices, 1);
    glPopMatrix();
}
