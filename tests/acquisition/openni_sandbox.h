#pragma once
// A private OpenNI installation for one test: a scratch directory whose modules.xml lists
// only this build's virtual camera module (and OpenNI's mock nodes, codecs and recorder), selected through
// OPEN_NI_INSTALL_PATH, so no test depends on what is registered on the machine.

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/recording.h"

class OpenNISandbox {
public:
    OpenNISandbox();   // creates the scratch directory and points OpenNI at it
    ~OpenNISandbox();  // removes it and restores the environment

    const std::string& dir() const { return dir_; }
    // Replaces modules.xml with `text`, e.g. to make xnInit fail.
    void writeModulesFile(const std::string& text) const;
    // Sets or clears KESTRUNE_DEPTH_SOURCE.
    static void useDepthSource(const std::string& recording);
    static void clearDepthSource();

private:
    std::string dir_;
};

// A 640 x 480 depth frame whose pixels differ from row to row, column to column and
// between frames of different `seed`, with values in [lo, hi).
cv::Mat patternFrame(int seed, int lo = 400, int hi = 4000);

// Writes camera.json and the frames as a recording in `dir` (created).
void writeRecording(const std::string& dir, const std::vector<cv::Mat>& frames, const CameraInfo& camera = {});
