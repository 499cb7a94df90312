/*
 * Turns a labelled set into a recording, and a recording's poses back into the set's layout. The
 * import checks the options, matches depth files to poses one to one and converts the labels
 * before it writes anything; depth frames are then read, converted and written one at a time.
 * Frames are renumbered from 0 in the order of the set's numbers, and labels and depth files walk
 * the same sorted map so that their indices agree. The export runs the pose conversion backwards
 * and writes one table or one file per frame.
 */
#include "import/set_import.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <opencv2/imgproc.hpp>

#include "acquisition/point_cloud.h"
#include "common/recording.h"
#include "import/labelled_set.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t writtenZpd = 120;  // mm; the pixel size carries the focal length
// The relation importSet uses for camera.zpps, solved for the focal length: about 575.8 pixels. It
// stands in when neither --fx nor --fy is given.
constexpr double kinectFocal = 120.0 / (2 * 0.1042);

bool toLabel(const ListedHead& listed, const ImportOptions& o, const std::string& where, LabelledHead& head,
             std::string& error) {
    const Matrix3 r = libraryRotation(listed.rotation, o.layout.convention);
    const double off = orthonormalityError(r);
    // This test has to precede the determinant: once the matrix is orthonormal within a small
    // tolerance, its determinant is close to +1 or -1 and the sign alone decides.
    if (!(off <= o.tolerance)) {
        char text[64];
        std::snprintf(text, sizeof text, "%.3g", off);
        error = where + ": the rotation is not orthonormal (|RᵀR − I| up to " + text + ")";
        return false;
    }
    // A mirrored matrix such as diag(1, 1, -1) passes the orthonormality test, yet no three angles
    // can express it.
    if (determinant(r) < 0) {
        error = where + ": the rotation is a reflection (determinant -1)";
        return false;
    }
    const std::array<double, 3> angles = anglesFromRotation(r);
    for (int k = 0; k < 3; ++k) {
        const double mm = listed.centre[k] * o.layout.centreUnit;
        // Written as a negated comparison so that NaN would be refused too; the limit is 10 km in
        // millimetres.
        if (!(std::abs(mm) < 1e7)) {
            error = where + ": the centre is out of range";
            return false;
        }
        head.centre[k] = static_cast<float>(mm);
        head.angles[k] = static_cast<float>(angles[k]) + 0.0f;  // no negative zero
    }
    return true;
}

// The focal length in the written 640 x 480 frames; false when the tracker's projection
// (one focal length, the image centre) cannot represent the set's camera.
bool writtenFocal(const ImportOptions& o, double& focal, std::string& error) {
    const double sx = static_cast<double>(cloudCols) / o.width, sy = static_cast<double>(cloudRows) / o.height;
    // A single given focal length serves both directions, in the set's own pixels, and is scaled
    // afterwards: 280 at 320x240 becomes 560. With neither given, the two scalings cancel and
    // kinectFocal results for any frame size.
    const double fx = o.fx.value_or(o.fy.value_or(kinectFocal * o.width / cloudCols)) * sx;
    const double fy = o.fy.value_or(o.fx.value_or(kinectFocal * o.height / cloudRows)) * sy;
    const double cx = o.cx.value_or(o.width / 2.0) * sx, cy = o.cy.value_or(o.height / 2.0) * sy;
    if (!(fx > 0 && fy > 0) || std::abs(fx - fy) > 0.01 * fx) {
        error = "the focal lengths in x and y differ by more than 1% at 640x480";
        return false;
    }
    if (std::abs(cx - principalColumn) > 1.0 || std::abs(cy - principalRow) > 1.0) {
        error = "the principal point is more than a pixel from the image centre (320, 240) at 640x480";
        return false;
    }
    // The two may still differ by up to 1%, so the mean is written: 570 and 574 give 572.
    focal = (fx + fy) / 2;
    return true;
}

bool convertDepth(const cv::Mat& set, const ImportOptions& o, cv::Mat& out) {
    cv::Mat scaled;
    // No conversion is needed here, and the assignment shares the pixels of set instead of copying
    // them.
    if (o.depthUnit == 1.0) {
        scaled = set;
    } else {
        cv::Mat mm;
        // The product is formed in floating point so that values beyond 16 bits can still be
        // recognised. Converting straight to CV_16U would saturate 70000 mm to 65535, which would
        // then look like a reading.
        set.convertTo(mm, CV_64F, o.depthUnit);
        mm.setTo(0, mm > 65535.0);  // beyond the 16-bit range: no reading
        mm.convertTo(scaled, CV_16U);
    }
    if (scaled.cols == cloudCols && scaled.rows == cloudRows) {
        out = scaled;
        return true;
    }
    // Nearest pixel keeps to depths that were measured; averaging 800 and 2000 across an edge
    // would invent a surface at 1400, and zeros would drag their neighbours down.
    cv::resize(scaled, out, cv::Size(cloudCols, cloudRows), 0, 0, cv::INTER_NEAREST);
    return true;
}

std::string number(double v) {
    char text[32];
    // 17 significant digits are enough for a double to be read back unchanged.
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

}  // namespace

bool importSet(const ImportOptions& o, const std::string& outDir, std::string& error) {
    if (!checkConvention(o.layout.convention, error)) return false;
    if ((o.width != cloudCols || o.height != cloudRows) && !o.resize) {
        error = o.depthDir + ": frames of " + std::to_string(o.width) + "x" + std::to_string(o.height) +
                ", 640x480 needed (--resize scales them)";
        return false;
    }
    double focal = 0;
    if (!writtenFocal(o, focal, error)) return false;

    std::map<long long, std::string> depthFiles;
    const std::string suffix = o.depthSuffix.empty() ? (o.raw ? ".raw" : ".png") : o.depthSuffix;
    if (!numberedFiles(o.depthDir, suffix, depthFiles, error)) return false;
    SetPoses poses;
    const std::string poseSource = o.poseTable.empty() ? o.poseDir : o.poseTable;
    if (!(o.poseTable.empty() ? readPoseFiles(o.poseDir, poses, error) : readPoseTable(o.poseTable, poses, error)))
        return false;
    // Together with the lookup in the next loop this makes the match one to one: neither a pose
    // without depth nor a depth frame without poses gets through. A frame with no heads passes if
    // the pose source lists it.
    for (const auto& [frame, heads] : poses)
        if (depthFiles.count(frame) == 0) {
            error = poseSource + ": poses for frame " + std::to_string(frame) + ", which has no depth file";
            return false;
        }
    std::vector<FrameLabels> labels;
    for (const auto& [frame, path] : depthFiles) {
        const auto found = poses.find(frame);
        if (found == poses.end()) {
            error = poseSource + ": missing frame " + std::to_string(frame) + " (" + path + ")";
            return false;
        }
        FrameLabels label;
        // The recording's index, not the set's number: frames 17, 18, 19 become 0, 1, 2. Messages
        // keep the set's number so that the user can find the source.
        label.frame = static_cast<int>(labels.size());
        for (size_t k = 0; k < found->second.size(); ++k) {
            LabelledHead head;
            const std::string where = poseSource + " frame " + std::to_string(frame) + " head " + std::to_string(k);
            if (!toLabel(found->second[k], o, where, head, error)) return false;
            label.heads.push_back(head);
        }
        labels.push_back(std::move(label));
    }

    CameraInfo camera;
    camera.zpd = writtenZpd;
    // A pixel size is stored in place of the focal length, so focal = zpd / (2 * zpps) recovers
    // it.
    camera.zpps = writtenZpd / (2.0 * focal);
    if (!writeCameraInfo(outDir, camera, error)) return false;
    std::string posesText;
    for (const FrameLabels& label : labels) posesText += posesLine(label) + "\n";
    if (!writeTextFile((fs::path(outDir) / "poses.jsonl").string(), posesText, error)) return false;
    int index = 0;
    // Must iterate depthFiles as the label loop did, since index++ has to reach the same value as
    // label.frame for each frame.
    for (const auto& [frame, path] : depthFiles) {
        cv::Mat set, depth;
        if (!readSetDepth(path, o.raw, o.width, o.height, set, error) || !convertDepth(set, o, depth) ||
            !writeDepthFrame((fs::path(outDir) / frameFileName(index++)).string(), depth, error))
            return false;
    }
    return true;
}

// A non-empty table selects the single file and dir is then unused; otherwise one file per label
// goes into dir.
bool exportPoses(const std::string& recording, const SetLayout& layout, const std::string& table,
                 const std::string& dir, std::string& error) {
    if (!checkConvention(layout.convention, error)) return false;
    std::vector<FrameLabels> labels;
    if (!readPoses(recording, labels, error)) return false;
    std::string tableText;
    for (const FrameLabels& label : labels) {
        std::string fileText;
        for (const LabelledHead& head : label.heads) {
            const std::array<double, 3> angles{head.angles[0], head.angles[1], head.angles[2]};
            const std::array<double, 9> listed = listedRotation(rotationFromAngles(angles), layout.convention);
            std::string line;
            for (double v : listed) line += number(v) + " ";
            // Inverse of the scaling in toLabel: 850 mm becomes 0.85 for a unit of metres.
            for (int k = 0; k < 3; ++k) line += number(head.centre[k] / layout.centreUnit) + (k < 2 ? " " : "\n");
            tableText += std::to_string(label.frame) + " " + line;
            fileText += line;
        }
        // The bare number keeps a frame without heads in the table, in the form readPoseTable
        // accepts; in a directory such a frame becomes an empty file.
        if (label.heads.empty()) tableText += std::to_string(label.frame) + "\n";
        char name[32];
        // The frame number is the first run of digits in the name, so frameNumber finds it again:
        // frame 42 is pose_000042.txt.
        std::snprintf(name, sizeof name, "pose_%06d.txt", label.frame);
        if (table.empty() && !writeTextFile((fs::path(dir) / name).string(), fileText, error)) return false;
    }
    return table.empty() || writeTextFile(table, tableText, error);
}
