#pragma once
// The GLUT main loop: the frame cycle in the idle callback, the display pass in the display callback.

#include "core/estimation_defaults.h"

// Creates the window (hidden unless trackerParams.visualize), registers the callbacks and
// enters glutMainLoop, which does not return while the process lives.
void runMainLoop();

// Runs the display pass itself while the window is hidden, then one frame cycle.
void onIdle();

// Draws the scene, publishes the poses while drawing the heads, swaps, asks for the next redraw.
void onDisplay();

// Takes the next depth frame, empties the frame containers and estimates the new frame.
void runFrameCycle();
