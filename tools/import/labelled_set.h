#pragma once
// Another labelled depth set on disk: numbered depth frames (16-bit PNG or raw 16-bit
// little-endian) and head poses (a 3x3 rotation and a centre per head), from one text file per
// frame or from one table.

#include <array>
#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

// A frame's number: the first run of digits in its file name ("frame_00042_depth.png" is 42).
bool frameNumber(const std::string& fileName, long long& number);

// The files of `dir` whose names end in `suffix` (e.g. ".png"), by frame number. Refuses two
// files with one number and numbers with gaps ("missing frame N").
bool numberedFiles(const std::string& dir, const std::string& suffix, std::map<long long, std::string>& files,
                   std::string& error);

struct ListedHead {
    std::array<double, 9> rotation{};  // as the set lists it
    std::array<double, 3> centre{};    // in the set's units
};
using SetPoses = std::map<long long, std::vector<ListedHead>>;  // by frame number

// One file per frame: 12 numbers per head (nine of the rotation, then the centre).
bool readPoseFiles(const std::string& dir, SetPoses& poses, std::string& error);
// One table: lines of a frame number and 12 numbers; several lines for several heads, the
// number alone for a frame without heads; blank lines and lines starting with '#' are skipped.
bool readPoseTable(const std::string& path, SetPoses& poses, std::string& error);

// Reads one depth frame of `width` x `height` into CV_16UC1: a 16-bit PNG, or raw
// little-endian 16-bit values (exactly width * height * 2 bytes).
bool readSetDepth(const std::string& path, bool raw, int width, int height, cv::Mat& depth, std::string& error);
