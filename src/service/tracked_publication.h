#pragma once
// The tracked heads for Java: the tracks updated once per frame cycle and their shown set
// published under resultMutex.

#include <vector>

#include "tracking/head_tracker.h"

// Written only by publishTrackedHeads, under resultMutex.
extern std::vector<TrackedHead> publishedTracks;
extern bool tracksPublished;  // a shown track has been published at least once

// Updates the tracks from the frame's heads (frameMeans, frameClusters) at the frame's time
// in seconds, then replaces publishedTracks with the shown tracks within one hold of
// resultMutex. Runs on the tracker thread once per frame cycle.
void updateTrackedHeads(double frameSeconds);

// Forgets every track and the published set.
void resetTrackedHeads();
