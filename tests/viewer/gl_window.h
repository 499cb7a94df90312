#pragma once
// One GLUT window per test process, for tests that draw. Tests skip without an X display.

#include <array>

constexpr int testWindowSize = 400;  // pixels, both sides

// Creates the window on first use; false when there is no display.
bool openTestWindow();

using Rgb = std::array<float, 3>;
// Pixel of the current read buffer at window coordinates (x, y from the bottom).
Rgb readPixel(int x, int y);
// Window coordinates (x, y, depth) of a world point under the current matrices.
std::array<double, 3> projectToWindow(const std::array<float, 3>& point);

bool isGreen(const Rgb& c);
bool isBlue(const Rgb& c);
bool isRed(const Rgb& c);
bool isWhite(const Rgb& c);
// The lit cloud colour: light blue, away from its specular highlight.
bool isLightBlue(const Rgb& c);
bool isNotGreen(const Rgb& c);
// Neither a head, a vote nor a cluster colour.
bool isNoMarker(const Rgb& c);
