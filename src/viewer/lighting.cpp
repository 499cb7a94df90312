/*
 * Sets the fixed-function OpenGL state for a lit scene: material, light 0, light model, then the
 * switches. It only assigns state, so it can be repeated every pass.
 */
#include "viewer/lighting.h"

#include <GL/gl.h>

void setupLighting() {
    const GLfloat specular[4] = {0.18f, 0.18f, 0.18f, 1.0f};
    const GLfloat lightAmbient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const GLfloat lightDiffuse[4] = {0.9f, 0.9f, 0.9f, 1.0f};
    const GLfloat lightSpecular[4] = {0.85f, 0.85f, 0.85f, 1.0f};
    const GLfloat modelAmbient[4] = {0.05f, 0.05f, 0.05f, 1.0f};

    // The current glColor supplies ambient and diffuse, leaving only specular and shininess to be
    // set as material.
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 64.0f);

    glLightfv(GL_LIGHT0, GL_AMBIENT, lightAmbient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, lightDiffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, lightSpecular);
    glLightf(GL_LIGHT0, GL_SPOT_EXPONENT, 0.0f);

    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, modelAmbient);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    // Back faces are lit with the reversed normal.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);

    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_NORMALIZE);
}
