/*
 * Provides a JNIEnv that needs no Java VM. The constructor fills a function table with static
 * functions, and each of them finds its FakeJni again through the table. Arrays and strings belong
 * to the FakeJni until it is destroyed, so a test can still read the rows after their references
 * were deleted. Flags make chosen calls return null, and counters record bad arguments and live
 * rows for the test to check.
 */
#include "support/fake_jni_env.h"

#include <algorithm>
#include <cstring>

// Deriving from the JNI type lets a pointer serve as the handle. The way back is an unchecked
// static_cast, so handles must come from this fake.
struct FakeJni::DoubleArray : _jdoubleArray {
    std::vector<double> values;
};

struct FakeJni::ObjectArray : _jobjectArray {
    std::vector<jobject> elements;
};

struct FakeJni::String : _jstring {
    std::string chars;
};

FakeJni::FakeJni() {
    // JNI leaves this slot unused, so it can carry the object. As env_ points to table_ and the
    // table to this, the FakeJni must stay at its address while the environment is in use.
    table_.reserved0 = this;
    table_.FindClass = findClass;
    table_.NewObjectArray = newObjectArray;
    table_.NewDoubleArray = newDoubleArray;
    table_.SetDoubleArrayRegion = setDoubleArrayRegion;
    table_.SetObjectArrayElement = setObjectArrayElement;
    table_.DeleteLocalRef = deleteLocalRef;
    table_.GetStringUTFChars = getStringUTFChars;
    table_.ReleaseStringUTFChars = releaseStringUTFChars;
    env_.functions = &table_;
}

// Defined here because the unique_ptr members can only delete the nested structs where those are
// complete.
FakeJni::~FakeJni() = default;

jstring FakeJni::newString(const std::string& chars) {
    strings_.push_back(std::make_unique<String>());
    strings_.back()->chars = chars;
    return strings_.back().get();
}

// The array must not be null. A slot that was never filled gives an empty row, so the number of
// rows still equals the array length.
std::vector<std::vector<double>> FakeJni::rows(jobjectArray array) const {
    std::vector<std::vector<double>> out;
    for (jobject element : static_cast<ObjectArray*>(array)->elements) {
        out.push_back(element ? static_cast<DoubleArray*>(element)->values : std::vector<double>{});
    }
    return out;
}

FakeJni& FakeJni::of(JNIEnv* env) { return *static_cast<FakeJni*>(env->functions->reserved0); }

jclass FakeJni::findClass(JNIEnv* env, const char* name) {
    FakeJni& jni = of(env);
    jni.classesLookedUp.push_back(name);
    // "[D" is the JNI name of double[]. The name is recorded first, so failed lookups are listed
    // too.
    if (jni.failFindClass || std::strcmp(name, "[D") != 0) return nullptr;
    return &jni.doubleArrayClass_;
}

jobjectArray FakeJni::newObjectArray(JNIEnv* env, jsize length, jclass elementClass, jobject initial) {
    FakeJni& jni = of(env);
    if (jni.failOuterArray) return nullptr;
    // A wrong argument is counted but an array is still returned, with a negative length treated
    // as 0.
    if (length < 0 || elementClass != &jni.doubleArrayClass_) ++jni.badAccesses;
    jni.objectArrays_.push_back(std::make_unique<ObjectArray>());
    jni.objectArrays_.back()->elements.assign(static_cast<size_t>(std::max<jsize>(length, 0)), initial);
    return jni.objectArrays_.back().get();
}

jdoubleArray FakeJni::newDoubleArray(JNIEnv* env, jsize length) {
    FakeJni& jni = of(env);
    // The old value is compared, so rows are numbered from the first one requested, failures
    // included. With failRowNumber 1 the first call compares 0 and succeeds, and the second
    // returns null.
    if (jni.rowsCreated++ == jni.failRowNumber) return nullptr;
    jni.doubleArrays_.push_back(std::make_unique<DoubleArray>());
    jni.doubleArrays_.back()->values.assign(static_cast<size_t>(std::max<jsize>(length, 0)), 0.0);
    jni.mostLiveRows = std::max(jni.mostLiveRows, ++jni.liveRows);
    return jni.doubleArrays_.back().get();
}

void FakeJni::setDoubleArrayRegion(JNIEnv* env, jdoubleArray array, jsize start, jsize length,
                                   const jdouble* values) {
    FakeJni& jni = of(env);
    auto& target = static_cast<DoubleArray*>(array)->values;
    // Both values are widened before adding, so the sum cannot overflow an int. Start 2 with
    // length 8 on 9 elements gives 10 and is refused without copying anything.
    if (start < 0 || length < 0 || static_cast<size_t>(start) + static_cast<size_t>(length) > target.size()) {
        ++jni.badAccesses;
        return;
    }
    std::copy(values, values + length, target.begin() + start);
}

void FakeJni::setObjectArrayElement(JNIEnv* env, jobjectArray array, jsize index, jobject value) {
    FakeJni& jni = of(env);
    auto& elements = static_cast<ObjectArray*>(array)->elements;
    if (index < 0 || static_cast<size_t>(index) >= elements.size()) {
        ++jni.badAccesses;
        return;
    }
    elements[static_cast<size_t>(index)] = value;
}

void FakeJni::deleteLocalRef(JNIEnv* env, jobject object) {
    FakeJni& jni = of(env);
    // Only rows are counted, so deleting a class or outer array reference leaves liveRows alone.
    // The row itself stays in doubleArrays_.
    const bool isRow = std::any_of(jni.doubleArrays_.begin(), jni.doubleArrays_.end(),
                                   [&](const auto& row) { return row.get() == object; });
    if (isRow) --jni.liveRows;
}

const char* FakeJni::getStringUTFChars(JNIEnv* env, jstring text, jboolean* isCopy) {
    FakeJni& jni = of(env);
    if (isCopy) *isCopy = JNI_TRUE;
    if (jni.failStrings) return nullptr;
    // Counted after the failure check, so a null result does not call for a release.
    ++jni.stringsObtained;
    return static_cast<String*>(text)->chars.c_str();
}

void FakeJni::releaseStringUTFChars(JNIEnv* env, jstring text, const char* chars) {
    FakeJni& jni = of(env);
    // The released pointer must be the one handed out for this same string. A wrong one is noted,
    // and the release still counts.
    if (chars != static_cast<String*>(text)->chars.c_str()) ++jni.badAccesses;
    ++jni.stringsReleased;
}
