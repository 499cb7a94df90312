#include "openni_sandbox.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <XnCppWrapper.h>

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

OpenNISandbox::OpenNISandbox() {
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
    for (size_t i = 0; i < frames.size(); ++i)
        if (!writeDepthFrame((fs::path(dir) / frameFileName(static_cast<int>(i))).string(), frames[i], error))
            throw std::runtime_error(error);
}

void writeOniFile(const std::string& dir, const std::string& oniFile) {
    const std::string command = std::string(KESTRUNE_RECORD_TOOL) + " --from '" + dir + "' --out '" + oniFile + "' 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("kestrune-record failed on " + dir);
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in) throw std::runtime_error("cannot read " + path);
    return bytes.str();
}

void writeBytes(const std::string& path, const std::string& bytes) { writeFile(path, bytes); }

std::string withoutCameraConstants(std::string bytes) {
    for (const std::string name : {"ZPD", "ZPPS"}) {
        const std::string key(name.c_str(), name.size() + 1);  // with its terminating zero
        const size_t at = bytes.find(key);
        if (at == std::string::npos) throw std::runtime_error("no " + name + " in the recording");
        bytes[at] = 'Q';
    }
    return bytes;
}

void writeOniFileOfSize(const std::string& basedOn, const std::string& oniFile, int width, int height, int frames) {
    auto check = [](XnStatus status, const char* what) {
        if (status != XN_STATUS_OK) throw std::runtime_error(std::string(what) + ": " + xnGetStatusString(status));
    };
    xn::Context context;
    check(context.Init(), "OpenNI");
    xn::Player player;
    check(context.OpenFileRecording(basedOn.c_str(), player), "player");
    xn::DepthGenerator depth;
    check(context.FindExistingNode(XN_NODE_TYPE_DEPTH, depth), "depth node");
    // A mock node made from scratch cannot be recorded by OpenNI 1.5; one based on another can.
    xn::MockDepthGenerator mock;
    check(mock.CreateBasedOn(depth, "resized"), "mock depth");
    XnMapOutputMode mode{static_cast<XnUInt32>(width), static_cast<XnUInt32>(height), 30};
    check(mock.SetMapOutputMode(mode), "output mode");
    xn::Recorder recorder;
    check(recorder.Create(context), "recorder");
    check(recorder.SetDestination(XN_RECORD_MEDIUM_FILE, oniFile.c_str()), "destination");
    check(recorder.AddNodeToRecording(mock, XN_CODEC_16Z), "recording");
    std::vector<XnDepthPixel> map(static_cast<size_t>(width) * height, 1000);
    for (int f = 0; f < frames; ++f) {
        check(mock.SetData(f + 1, f * 33333ull, static_cast<XnUInt32>(map.size() * 2), map.data()), "frame");
        check(recorder.Record(), "record");
    }
}
