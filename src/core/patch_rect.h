#pragma once
// A patch or rectangle of a frame in pixels.

// Top-left column x, row y, width, height.
struct PatchRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
