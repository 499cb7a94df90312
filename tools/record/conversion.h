#pragma once
// Conversions between Kestrune recording directories and .oni files.

#include <string>

// Plays the recording in `dir` through the virtual camera and records it into `oniPath`
// (a temporary file), then reads it back and compares it with the PNG frames.
bool recordingToOni(const std::string& dir, const std::string& oniPath, std::string& error);

// Writes the depth frames and camera constants of `oniPath` as a recording in `dir` (made).
// `note` tells when the file had no constants and the Kinect's were used.
bool oniToRecording(const std::string& oniPath, const std::string& dir, std::string& note, std::string& error);
