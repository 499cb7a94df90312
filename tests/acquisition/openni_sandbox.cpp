/*
 * Gives a test its own OpenNI setup and fills recording directories for it. The constructor makes
 * a scratch directory, writes the module list into it and then points OpenNI there through the
 * environment. That environment belongs to the whole process, so two sandboxes must not be alive
 * at once, and contexts are to be opened after the constructor has run. The frame helpers need no
 * sandbox, only a directory to write to.
 */
#include "openni_sandbox.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

OpenNISandbox::OpenNISandbox() {
    // mkdtemp replaces the six X in place, so the string must be writable and holds the real path
    // afterwards.
    std::string pattern = (fs::temp_directory_path() / "kestrune-openni-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create " + pattern);
    dir_ = pattern;
    fs::create_directories(fs::path(dir_) / "var/lib/ni");
    // The mock nodes, codecs and recorder module hold OpenNI's .oni player and recorder.
    writeModulesFile(std::string("<Modules>\n  <Module path=\"") + KESTRUNE_VIRTUALCAM_MODULE +
                     "\" />\n  <Module path=\"/usr/lib/libnimMockNodes.so.0\" />\n"
                     "  <Module path=\"/usr/lib/libnimCodecs.so.0\" />\n"
                     "  <Module path=\"/usr/lib/libnimRecorder.so.0\" />\n</Modules>\n");
    setenv("OPEN_NI_INSTALL_PATH", dir_.c_str(), 1);
    clearDepthSource();
}

OpenNISandbox::~OpenNISandbox() {
    unsetenv("OPEN_NI_INSTALL_PATH");
    clearDepthSource();
    // With an error code remove_all reports failure instead of throwing, which a destructor must
    // not do.
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

void OpenNISandbox::writeModulesFile(const std::string& text) const {
    writeFile(fs::path(dir_) / "var/lib/ni/modules.xml", text);
}

void OpenNISandbox::useDepthSource(const std::string& recording) {
    setenv("KESTRUNE_DEPTH_SOURCE", recording.c_str(), 1);
}

void OpenNISandbox::clearDepthSource() { unsetenv("KESTRUNE_DEPTH_SOURCE"); }

cv::Mat patternFrame(int seed, int lo, int hi) {
    cv::Mat depth(480, 640, CV_16UC1);
    // Must be positive, as it is the divisor below. With the default range, row 1, column 2 and
    // seed 0 give 400 + (31 + 34) % 3600 = 465.
    const int span = hi - lo;
    for (int r = 0; r < depth.rows; ++r)
        for (int c = 0; c < depth.cols; ++c)
            depth.at<uint16_t>(r, c) = static_cast<uint16_t>(lo + (r * 31 + c * 17 + seed * 997) % span);
    return depth;
}

void writeRecording(const std::string& dir, const std::vector<cv::Mat>& frames, const CameraInfo& camera) {
    fs::create_directories(dir);
    std::string error;
    if (!writeCameraInfo(dir, camera, error)) throw std::runtime_error(error);
    // Frames are numbered from 0 in the order given; the first one that cannot be written ends the
    // call with an exception.
    for (size_t i = 0; i < frames.size(); ++i)
        if (!writeDepthFrame((fs::path(dir) / frameFileName(static_cast<int>(i))).string(), frames[i], error))
            throw std::runtime_error(error);
}
