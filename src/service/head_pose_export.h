#pragma once
// The published head poses as a Java double[][]: rows of x, y, z (mm) and the unit face direction.

#include <jni.h>

// Builds the array through `env` within one hold of resultMutex. Null when nothing is
// published, when resultMutex does not exist yet, when a JNI allocation fails (its
// exception stays pending) or when a direction has zero length. Callable from any thread
// with that thread's environment.
jobjectArray exportHeadPoses(JNIEnv* env);
