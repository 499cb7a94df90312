#pragma once
// The part of the frame in which patches are sampled.

#include "core/patch_rect.h"

// The bounding box minX..maxX, minY..maxY of the valid points (minX = cols, minY = rows,
// maxX = maxY = 0 when there are none) grown by half a patch before and a patch less half
// after, held inside a frame of cols x rows.
PatchRect searchWindowAround(int minX, int minY, int maxX, int maxY, int patchWidth, int patchHeight, int cols,
                             int rows);
