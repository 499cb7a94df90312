/*
 * Lets an .oni file named by the environment stand in for the camera. openRecordingNode puts the
 * recording's depth node into the shared depthSensor, and readRecordingConstants then takes the
 * constants from that node, so it must run second.
 */
#include "acquisition/sensor_recording.h"

#include <cstdio>
#include <cstdlib>

#include "acquisition/depth_sensor.h"
#include "acquisition/oni_recording.h"

namespace {

constexpr uint64_t kinectZeroPlaneDistance = 120;
constexpr double kinectZeroPlanePixelSize = 0.1042;

}  // namespace

std::string recordingFileSource() {
    const char* source = std::getenv(depthSourceVariable);
    if (source == nullptr || !isOniFile(source)) return {};
    return source;
}

bool openRecordingNode(const std::string& path, std::string& reason) {
    // The recording is opened on the sensor's existing context, which must have been initialised
    // before this call.
    if (depthSensor.context.GetUnderlyingObject() == nullptr) {
        reason = path + ": OpenNI did not start";
        return false;
    }
    OniSummary summary;
    if (!checkOniFile(path, summary, reason)) return false;
    return openOniPlayback(depthSensor.context, path, true, depthSensor.player, depthSensor.depthNode, reason);
}

void readRecordingConstants(const std::string& path) {
    if (!depthSensor.depthNode.IsValid()) return;
    uint64_t zpd = 0;
    double zpps = 0.0;
    if (!recordedConstants(depthSensor.depthNode, zpd, zpps)) {
        zpd = kinectZeroPlaneDistance;
        zpps = kinectZeroPlanePixelSize;
        printf("%s has no ZPD and ZPPS: using the Kinect's %llu and %g\n", path.c_str(),
               static_cast<unsigned long long>(zpd), zpps);
        fflush(stdout);
    }
    depthSensor.zeroPlaneDistance = zpd;
    // Stored doubled, as focalLengthFrom expects: 0.1042 becomes 0.2084, and 120 / 0.2084 gives
    // about 576 pixels.
    depthSensor.zeroPlanePixelSize = zpps * 2.0;
}
