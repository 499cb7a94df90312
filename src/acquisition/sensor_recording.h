#pragma once
// The tracker's depth from an .oni recording instead of a camera: the recording's depth node
// takes the camera's place in the DepthSensor.

#include <string>

// The .oni file that KESTRUNE_DEPTH_SOURCE names; empty when the depth comes from a camera
// (a recording directory there is played by the virtual camera, which is one).
std::string recordingFileSource();

// Checks `path`, then plays it on the sensor's context, looping at the recording's pace, with
// its depth node as the sensor's depth node. False with a reason naming the file.
bool openRecordingNode(const std::string& path, std::string& reason);

// The recording's constants, or the Kinect's (120 mm, 0.1042 mm) when it has none, which is
// said once.
void readRecordingConstants(const std::string& path);
