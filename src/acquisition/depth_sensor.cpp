/*
 * Opens the depth camera through OpenNI and turns each of its frames into the shared pointCloud.
 * openSensor must run first: it fills the global depthSensor with a context, a depth node and the
 * two zero-plane constants. Each updatePointCloud call then waits for data, checks the map,
 * derives the focal length, projects the depths and calls the hook if one is set. Failures are
 * printed rather than thrown, and a frame that cannot be used leaves the cloud as it was.
 */
#include "acquisition/depth_sensor.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "acquisition/point_cloud.h"
#include "core/tracker_params.h"

DepthSensor depthSensor;

namespace {

CloudUpdateHook cloudUpdateHook = nullptr;

// OpenNI crashes on some empty handles; a step that has none fails with this status.
constexpr XnStatus noHandle = XN_STATUS_NULL_INPUT_PTR;

bool hasContext() { return depthSensor.context.GetUnderlyingObject() != nullptr; }

// The node goes before the context it was created in. Both handles are empty afterwards, so if the
// next xnInit fails, hasContext reports that instead of finding the old context.
void giveBackReferences() {
    depthSensor.depthNode.Release();
    depthSensor.context.Release();
}

XnStatus createDepthNode() {
    if (!hasContext()) return noHandle;
    XnNodeHandle node = nullptr;
    XnStatus status = xnCreateDepthGenerator(depthSensor.context.GetUnderlyingObject(), &node, nullptr, nullptr);
    // TakeOwnership adopts the reference that the create call returned without adding another, so
    // the single Release in giveBackReferences balances it.
    if (status == XN_STATUS_OK) depthSensor.depthNode.TakeOwnership(node);
    return status;
}

XnStatus setOutputMode() {
    if (!depthSensor.depthNode.IsValid()) return noHandle;
    XnMapOutputMode mode;
    mode.nXRes = 640;
    mode.nYRes = 480;
    mode.nFPS = 30;
    return xnSetMapOutputMode(depthSensor.depthNode.GetHandle(), &mode);
}

XnStatus startGenerating() {
    if (!hasContext()) return noHandle;
    return xnStartGeneratingAll(depthSensor.context.GetUnderlyingObject());
}

// A failed read leaves the constant as it was; only a fresh "ZPPS" value is doubled, so a
// second opening cannot double an old one again.
void readConstants() {
    if (!depthSensor.depthNode.IsValid()) return;
    XnUInt64 distance = 0;
    if (xnGetIntProperty(depthSensor.depthNode.GetHandle(), "ZPD", &distance) == XN_STATUS_OK)
        depthSensor.zeroPlaneDistance = distance;
    XnDouble pixelSize = 0.0;
    if (xnGetRealProperty(depthSensor.depthNode.GetHandle(), "ZPPS", &pixelSize) == XN_STATUS_OK)
        depthSensor.zeroPlanePixelSize = pixelSize * 2.0;
}

// A newly allocated cloud holds no points until the first frame, rather than leftover memory.
void shapeCloudEmpty() {
    // A changed data pointer shows that shapePointCloud allocated a new buffer. If the buffer was
    // kept, its points stay too.
    const uchar* before = pointCloud.data;
    shapePointCloud(pointCloud);
    if (pointCloud.data != before) pointCloud.setTo(cv::Scalar::all(0));
}

void reportUnusableMap(const void* map, uint32_t xRes, uint32_t yRes) {
    // Printed once per opening, since a bad map would otherwise repeat the line at every frame;
    // openSensor clears the flag.
    if (depthSensor.reportedUnusableMap) return;
    depthSensor.reportedUnusableMap = true;
    if (map == nullptr)
        printf("Skipping depth frames without a depth map\n");
    else
        printf("Skipping depth frames of %" PRIu32 "x%" PRIu32 " pixels, 640x480 needed\n", xRes, yRes);
}

void reportFocalLength(float focalLength) {
    if (depthSensor.reportedNoFocalLength || (std::isfinite(focalLength) && focalLength != 0.0f)) return;
    depthSensor.reportedNoFocalLength = true;
    // The stored pixel size is twice the camera's, so it is halved for the message: a ZPPS of
    // 0.1042 is kept as 0.2084 and printed as 0.1042.
    printf("No usable focal length (ZPD %" PRIu64 ", ZPPS %g): no depth point is valid\n",
           depthSensor.zeroPlaneDistance, depthSensor.zeroPlanePixelSize / 2.0);
}

}  // namespace

bool depthMapCovers(const void* map, uint32_t xRes, uint32_t yRes, size_t bytes) {
    if (map == nullptr || xRes < static_cast<uint32_t>(cloudCols) || yRes < static_cast<uint32_t>(cloudRows))
        return false;
    // The last row needs only cloudCols pixels, not a full xRes. For 640x480 that is (479 * 640 +
    // 640) * 2 = 614400 bytes, for 1280x480 it is (479 * 1280 + 640) * 2 = 1227520. The cast to
    // size_t keeps the product from wrapping at 32 bits.
    const size_t needed = (static_cast<size_t>(cloudRows - 1) * xRes + cloudCols) * sizeof(uint16_t);
    return bytes >= needed;
}

void setCloudUpdateHook(CloudUpdateHook hook) { cloudUpdateHook = hook; }

void openSensor() {
    std::cout << "initializing kinect... " << std::endl;
    giveBackReferences();
    depthSensor.reportedUnusableMap = false;
    depthSensor.reportedNoFocalLength = false;

    XnContext* context = nullptr;
    // A failed xnInit prints nothing itself; the steps below then find no context and report
    // noHandle.
    if (xnInit(&context) == XN_STATUS_OK) depthSensor.context.TakeOwnership(context);

    XnStatus status = createDepthNode();
    if (status != XN_STATUS_OK) printf("Failed creating DEPTH generator %s\n", xnGetStatusString(status));

    // The mode is set before generation starts, and a failed step does not end the opening: each
    // later one checks the handle it needs.
    status = setOutputMode();
    if (status != XN_STATUS_OK) printf("Failed setting the DEPTH output mode %s\n", xnGetStatusString(status));

    status = startGenerating();
    if (status != XN_STATUS_OK) printf("Failed starting generating all %s\n", xnGetStatusString(status));

    readConstants();
    // Runs even when every step above failed, so the cloud has its shape in any case.
    shapeCloudEmpty();
}

bool updatePointCloud() {
    const XnStatus status = hasContext()
                                ? xnWaitAndUpdateAll(depthSensor.context.GetUnderlyingObject())
                                : noHandle;
    if (status != XN_STATUS_OK) {
        printf("Failed updating data: %s\n", xnGetStatusString(status));
        return false;
    }

    // These stay null and zero when there is no valid node, which sends the call through the same
    // refusal as a frame without a map.
    const void* map = nullptr;
    uint32_t xRes = 0, yRes = 0;
    size_t bytes = 0;
    if (depthSensor.depthNode.IsValid()) {
        xnGetDepthMetaData(depthSensor.depthNode.GetHandle(), depthSensor.depthMetaData.GetUnderlying());
        map = depthSensor.depthMetaData.Data();
        xRes = depthSensor.depthMetaData.XRes();
        yRes = depthSensor.depthMetaData.YRes();
        bytes = depthSensor.depthMetaData.DataSize();
    }
    if (!depthMapCovers(map, xRes, yRes, bytes)) {
        reportUnusableMap(map, xRes, yRes);
        return false;
    }

    const float focalLength = focalLengthFrom(depthSensor.zeroPlaneDistance, depthSensor.zeroPlanePixelSize);
    reportFocalLength(focalLength);
    // xRes goes along as the row length, because depthMapCovers also lets through maps wider than
    // the cloud.
    const int validPoints = projectDepthMap(static_cast<const uint16_t*>(map), static_cast<int>(xRes), focalLength,
                                            trackerParams.maxDistance, pointCloud);
    // Runs within this call, after the cloud is complete, so a slow hook delays the next frame.
    if (cloudUpdateHook) cloudUpdateHook(pointCloud, validPoints);
    return true;
}
