#pragma once
// The published tracks as a Java double[][]: rows of id, x, y, z (mm), the unit face
// direction, votes and missed frames.

#include <jni.h>

// Values in every row of the export.
constexpr int trackedRowLength = 9;

// Builds the array through `env` within one hold of resultMutex. Null before the first
// track was published, when resultMutex does not exist yet or when a JNI allocation fails
// (its exception stays pending); an empty array once every shown track has been lost.
jobjectArray exportTrackedHeads(JNIEnv* env);
