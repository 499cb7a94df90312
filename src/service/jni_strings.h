#pragma once
// Java strings handed to the entry points.

#include <jni.h>

#include <string>

// Copies the string's modified UTF-8 characters unchanged into `out`. False, with a message
// on standard error naming `what`, for a null string or when the JVM cannot supply the
// characters (its exception then stays pending).
bool copyJavaString(JNIEnv* env, jstring text, const char* what, std::string& out);
