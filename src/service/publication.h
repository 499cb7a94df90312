#pragma once
// Publication of the frame's head poses for Java, under resultMutex.

#include <atomic>
#include <mutex>
#include <vector>

#include "service/publication_math.h"

struct ScenePass;

extern std::vector<Vector3f> publishedCentres;
extern std::vector<Vector3f> publishedDirectionPoints;

// Created by the first stage of startTracker; null until then.
extern std::atomic<std::mutex*> resultMutex;

// Creates resultMutex unless it exists; it is never destroyed.
void createResultMutex();

// Copies frameMeans into the published containers within one hold of resultMutex,
// drawing every head into `pass` (when not null) inside the same hold.
void publishHeadPoses(ScenePass* pass);
