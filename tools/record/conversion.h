#pragma once
// Conversions between Kestrune recording directories and .oni files.

#include <string>

// Records the frames of the recording in `dir` into `oniPath` (a temporary file) through a mock
// depth node based on the virtual camera's, with its camera constants, then reads the file back
// and compares it with the PNG frames.
bool recordingToOni(const std::string& dir, const std::string& oniPath, std::string& error);

// Writes the depth frames and camera constants of `oniPath` as a recording in `dir` (made).
// `note` tells when the file had no constants and the Kinect's were used.
bool oniToRecording(const std::string& oniPath, const std::string& dir, std::string& note, std::string& error);
