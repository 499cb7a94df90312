// .oni recordings through OpenNI's player on arbitrary bytes: refused with a reason naming
// the file, or played whole, frame for frame, never a crash of the caller.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "acquisition/oni_recording.h"
#include "fuzz_entries.h"
#include "fuzz_support.h"

namespace {

// A private OpenNI registration of the player's modules, unless the caller chose one.
void registerPlayerModules() {
    static const bool done = [] {
        if (std::getenv("OPEN_NI_INSTALL_PATH") != nullptr) return true;
        const std::string root = scratchDirectory() + "/openni";
        std::filesystem::create_directories(root + "/var/lib/ni");
        std::ofstream(root + "/var/lib/ni/modules.xml")
            << "<Modules>\n  <Module path=\"/usr/lib/libnimMockNodes.so.0\" />\n"
               "  <Module path=\"/usr/lib/libnimCodecs.so.0\" />\n"
               "  <Module path=\"/usr/lib/libnimRecorder.so.0\" />\n</Modules>\n";
        std::ofstream(root + "/var/lib/ni/licenses.xml") << "<Licenses />\n";
        setenv("OPEN_NI_INSTALL_PATH", root.c_str(), 1);
        return true;
    }();
    (void)done;
}

}  // namespace

FuzzOutcome fuzzOniFile(const uint8_t* data, size_t size) {
    registerPlayerModules();
    // OpenNI picks its player by the file's extension, so the input is a named file.
    const std::string path = scratchDirectory() + "/input.oni";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        FUZZ_CHECK(out.good());
    }
    OniSummary summary;
    std::string reason;
    if (!checkOniFile(path, summary, reason)) {
        FUZZ_CHECK(reason.rfind(path + ": ", 0) == 0);
        return FuzzOutcome::Refused;
    }
    FUZZ_CHECK(summary.width == 640 && summary.height == 480 && summary.frames > 0);
    OniFrameReader reader;
    FUZZ_CHECK(reader.openChecked(path, summary, reason));
    cv::Mat depth;
    for (uint32_t i = 0; i < summary.frames; ++i) {
        FUZZ_CHECK(reader.next(depth, reason));
        FUZZ_CHECK(depth.type() == CV_16UC1 && depth.cols == 640 && depth.rows == 480);
    }
    FUZZ_CHECK(!reader.next(depth, reason));
    return FuzzOutcome::Accepted;
}
