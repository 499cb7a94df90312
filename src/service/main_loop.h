#pragma once
// The GLUT main loop: the frame cycle in the idle callback, the display pass in the display callback.

#include "core/estimation_defaults.h"

// Creates the window (hidden unless trackerParams.visualize), registers the callbacks and
// enters glutMainLoop, which does not return while the process lives.
void runMainLoop();

// Runs the display pass itself while the window is hidden, then one frame cycle.
void onIdle();

// Draws the scene, publishes the poses while drawing the heads, swaps. The next redraw is
// asked for by a new estimate or a viewer event. With the window hidden it only publishes:
// nothing it drew could be seen.
void onDisplay();

// Takes the next depth frame, empties the frame containers and estimates the new frame with
// the thread count of the frame budget (or the one set). Without a new frame the containers
// keep their results unless the settings changed, and the cycle lasts a frame interval.
void runFrameCycle();
