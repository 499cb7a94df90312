#pragma once
// .oni files for tests, written through OpenNI's recorder inside an active OpenNISandbox.

#include <string>

// Converts the recording in `dir` into `oniFile` with kestrune-record (OpenNI's recorder), inside
// the sandbox that must be active; throws when the tool fails.
void writeOniFile(const std::string& dir, const std::string& oniFile);

// Writes `frames` frames of width x height at 1000 mm into `oniFile` through OpenNI's recorder,
// from a mock depth node based on the depth node of `basedOn` (an .oni file); throws on failure.
void writeOniFileOfSize(const std::string& basedOn, const std::string& oniFile, int width, int height, int frames);

// The bytes of an .oni file whose "ZPD" and "ZPPS" properties are renamed, as in a recording
// of a camera that has none.
std::string withoutCameraConstants(std::string oniBytes);

// The bytes of a file, and a file of given bytes.
std::string fileBytes(const std::string& path);
void writeBytes(const std::string& path, const std::string& bytes);
