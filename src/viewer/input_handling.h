#pragma once
// The viewer window's GLUT input callbacks and its display toggles.

#include <cstdint>

extern int32_t windowWidth;   // from the last reshape, pixels
extern int32_t windowHeight;
extern bool showVotes;        // draw votes and cluster votes
extern bool showTriangles;    // draw the cloud as a mesh instead of points

void onKeyboard(unsigned char key, int x, int y);
void onMouse(int button, int state, int x, int y);
void onMotion(int x, int y);
void onReshape(int width, int height);
