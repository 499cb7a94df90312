/*
 * Copies the published centres and directions into a new Java array while holding resultMutex, so
 * publishHeadPoses cannot replace the vectors halfway through. A failed allocation or a zero
 * direction at any row gives up the whole result, so Java gets null instead of a partly filled
 * array.
 */
#include "service/head_pose_export.h"

#include <iostream>
#include <mutex>

#include "service/publication.h"

jobjectArray exportHeadPoses(JNIEnv* env) {
    std::mutex* mutex = resultMutex.load();
    if (mutex == nullptr) return nullptr;
    std::lock_guard<std::mutex> hold(*mutex);

    const jsize n = static_cast<jsize>(publishedCentres.size());
    if (n == 0) return nullptr;
    jclass rowClass = env->FindClass("[D");
    if (rowClass == nullptr) return nullptr;
    jobjectArray rows = env->NewObjectArray(n, rowClass, nullptr);
    if (rows == nullptr) return nullptr;

    for (jsize i = 0; i < n; ++i) {
        jdoubleArray row = env->NewDoubleArray(6);
        if (row == nullptr) {
            std::cout << "Out of memory creating new Double Array" << std::flush;
            return nullptr;
        }
        const Vector3f& centre = publishedCentres[i];
        std::array<double, 3> unit;
        if (!unitDirection(centre, publishedDirectionPoints[i], unit)) {
            env->DeleteLocalRef(row);
            return nullptr;
        }
        const jdouble position[3] = {centre[0], centre[1], centre[2]};
        env->SetDoubleArrayRegion(row, 0, 3, position);
        env->SetDoubleArrayRegion(row, 3, 3, unit.data());
        env->SetObjectArrayElement(rows, i, row);
        // The outer array keeps the row alive; dropping the local reference stops them piling up
        // with the number of heads.
        env->DeleteLocalRef(row);
    }
    return rows;
}
