/*
 * Copies a Java string into a std::string, releasing the JVM's characters only after the copy
 * because the pointer is invalid from then on.
 */
#include "service/jni_strings.h"

#include <iostream>

bool copyJavaString(JNIEnv* env, jstring text, const char* what, std::string& out) {
    if (text == nullptr) {
        std::cerr << what << " is null" << std::endl;
        return false;
    }
    const char* chars = env->GetStringUTFChars(text, nullptr);
    if (chars == nullptr) {
        std::cerr << what << ": the characters could not be obtained" << std::endl;
        return false;
    }
    out = chars;
    env->ReleaseStringUTFChars(text, chars);
    return true;
}
