/*
 * Makes .oni files for the tests and damages them in controlled ways. Whole recordings go through
 * the kestrune-record tool, while other frame sizes go through a mock depth node and OpenNI's
 * recorder in this process. Both ways need a sandbox in place first, and failures are thrown as
 * std::runtime_error.
 */
#include "oni_fixtures.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <XnCppWrapper.h>

void writeOniFile(const std::string& dir, const std::string& oniFile) {
    // The quotes keep paths with spaces in one piece.
    const std::string command = std::string(KESTRUNE_RECORD_TOOL) + " --from '" + dir + "' --out '" + oniFile + "' 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("kestrune-record failed on " + dir);
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // An empty file sets the fail bit of `bytes`, not of `in`, so it gives an empty string and
    // does not throw.
    if (!in) throw std::runtime_error("cannot read " + path);
    return bytes.str();
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string withoutCameraConstants(std::string bytes) {
    for (const std::string name : {"ZPD", "ZPPS"}) {
        // Including the zero keeps a longer name that merely begins with "ZPD" from matching.
        const std::string key(name.c_str(), name.size() + 1);  // with its terminating zero
        const size_t at = bytes.find(key);
        if (at == std::string::npos) throw std::runtime_error("no " + name + " in the recording");
        // Overwrites one letter, so "ZPD" becomes "QPD" and no later byte of the file moves.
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
        // Frame ids count from 1 and timestamps are in microseconds, 33333 apart for 30 frames a
        // second. The size is in bytes: 320 x 240 pixels make 153600.
        check(mock.SetData(f + 1, f * 33333ull, static_cast<XnUInt32>(map.size() * 2), map.data()), "frame");
        check(recorder.Record(), "record");
    }
}
