#pragma once
// A JNIEnv for native tests: strings and double[][] arrays built from plain C++ objects,
// with switches that make each JNI call of the export fail. One per thread.

#include <jni.h>

#include <memory>
#include <string>
#include <vector>

class FakeJni {
public:
    FakeJni();
    ~FakeJni();
    FakeJni(const FakeJni&) = delete;
    FakeJni& operator=(const FakeJni&) = delete;

    JNIEnv* env() { return &env_; }

    // A Java string with these characters; GetStringUTFChars returns null when failStrings is set.
    jstring newString(const std::string& chars);

    // The rows of an array the export returned; an element never set reads as an empty row.
    std::vector<std::vector<double>> rows(jobjectArray array) const;

    // Failure switches.
    bool failFindClass = false;
    bool failOuterArray = false;
    int failRowNumber = -1;  // the NewDoubleArray call (0 = first) that returns null
    bool failStrings = false;

    // What the code under test did.
    std::vector<std::string> classesLookedUp;
    int rowsCreated = 0;
    int liveRows = 0;         // rows created and not yet given to DeleteLocalRef
    int mostLiveRows = 0;
    int badAccesses = 0;      // region or element writes outside an array, or on the wrong kind of object
    int stringsObtained = 0;
    int stringsReleased = 0;

private:
    struct DoubleArray;
    struct ObjectArray;
    struct String;

    static FakeJni& of(JNIEnv* env);
    static jclass findClass(JNIEnv* env, const char* name);
    static jobjectArray newObjectArray(JNIEnv* env, jsize length, jclass elementClass, jobject initial);
    static jdoubleArray newDoubleArray(JNIEnv* env, jsize length);
    static void setDoubleArrayRegion(JNIEnv* env, jdoubleArray array, jsize start, jsize length, const jdouble* values);
    static void setObjectArrayElement(JNIEnv* env, jobjectArray array, jsize index, jobject value);
    static void deleteLocalRef(JNIEnv* env, jobject object);
    static const char* getStringUTFChars(JNIEnv* env, jstring text, jboolean* isCopy);
    static void releaseStringUTFChars(JNIEnv* env, jstring text, const char* chars);

    JNINativeInterface_ table_{};
    JNIEnv env_{};
    _jclass doubleArrayClass_;
    std::vector<std::unique_ptr<DoubleArray>> doubleArrays_;
    std::vector<std::unique_ptr<ObjectArray>> objectArrays_;
    std::vector<std::unique_ptr<String>> strings_;
};
