#pragma once
// Another labelled set into a Kestrune recording, and a recording's poses out in another set's
// conventions.

#include <optional>
#include <string>

#include "import/pose_conventions.h"

struct SetLayout {
    PoseConvention convention;
    double centreUnit = 1.0;  // mm per unit of the centres
};

struct ImportOptions {
    std::string depthDir;
    bool raw = false;            // raw 16-bit little-endian frames instead of PNG
    std::string depthSuffix;     // the depth files' ending; ".png" or ".raw" when empty
    int width = 640, height = 480;
    bool resize = false;         // scale other sizes to 640 x 480 (nearest pixel)
    double depthUnit = 1.0;      // mm per stored depth unit
    std::string poseDir, poseTable;
    SetLayout layout;
    std::optional<double> fx, fy, cx, cy;  // pixels, at the set's frame size
    double tolerance = 1e-4;     // largest |RᵀR − I| entry accepted
};

// Writes the recording into `outDir` (an existing empty directory). False with a one-line
// reason naming the file at the first inconsistency.
bool importSet(const ImportOptions& options, const std::string& outDir, std::string& error);

// Writes the poses of the recording in `recording` as a table (`table` set) or one file per
// frame into `dir` (an existing empty directory).
bool exportPoses(const std::string& recording, const SetLayout& layout, const std::string& table,
                 const std::string& dir, std::string& error);
