/*
 * Turns the box of valid points into a patch-sampling rectangle clipped to the frame.
 */
#include "core/search_window.h"

#include <algorithm>

PatchRect searchWindowAround(int minX, int minY, int maxX, int maxY, int patchWidth, int patchHeight, int cols,
                             int rows) {
    const int halfW = patchWidth / 2, halfH = patchHeight / 2;
    PatchRect window;
    window.x = std::min(cols - 1, std::max(0, minX - halfW));
    window.y = std::min(rows - 1, std::max(0, minY - halfH));
    // Columns 100..199, patch 80, cols 640: x = 60, width = min(179, 580) = 179.
    window.width = std::max(0, std::min(maxX - minX + patchWidth, cols - window.x));
    window.height = std::max(0, std::min(maxY - minY + patchHeight, rows - window.y));
    return window;
}
