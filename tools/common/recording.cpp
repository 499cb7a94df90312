/*
 * Loads and saves recordings: camera constants and head labels as JSON text, depth frames as
 * 16-bit PNG files. The text parsers fill a local result and hand it over only once everything has
 * passed, so a failed parse leaves the caller's value as it was. The functions that read a JSON
 * file fetch the whole text, call the matching parser and put the path in front of its message. A
 * labelled recording is read in the order camera, frames, labels, and only then are the parts
 * checked against each other.
 */
#include "common/recording.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "acquisition/point_cloud.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Binary mode keeps the bytes as they are on disk. An empty file is no error here: it gives empty
// text, which parseCameraInfo rejects and parsePoses accepts as no labels.
bool readText(const std::string& path, std::string& text, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open";
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

// On failure `out` may already hold the first values, so a caller must drop it, as parsePoses does
// with its local head.
bool readFloats(const json& value, std::array<float, 3>& out) {
    if (!value.is_array() || value.size() != 3) return false;
    for (size_t i = 0; i < 3; ++i) {
        if (!value[i].is_number()) return false;
        double v = value[i].get<double>();
        // A finite double beyond float's range would become an infinite label.
        if (!std::isfinite(v) || std::abs(v) > std::numeric_limits<float>::max()) return false;
        out[i] = static_cast<float>(v);
    }
    return true;
}

// The width and height a PNG file's header declares; false when the file is no PNG.
bool pngHeaderSize(const std::string& path, uint32_t& width, uint32_t& height) {
    // A PNG starts with 8 signature bytes, then the IHDR chunk: 4 bytes of length, the type at
    // offset 12, the width at 16 and the height at 20. These 24 bytes are enough to learn the size
    // without decoding, and a shorter file fails the read.
    unsigned char head[24];
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
    static const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (std::memcmp(head, signature, sizeof signature) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) return false;
    // Each byte is widened to 32 bits before shifting, so a high top byte cannot overflow a signed
    // int. The bytes 00 00 02 80 give 2 * 256 + 128 = 640.
    auto bigEndian = [&](int at) {
        return uint32_t{head[at]} << 24 | uint32_t{head[at + 1]} << 16 | uint32_t{head[at + 2]} << 8 | head[at + 3];
    };
    width = bigEndian(16);
    height = bigEndian(20);
    return true;
}

// The counts are long long because they come both from the header's unsigned 32-bit fields and
// from the decoded image's int fields.
std::string sizeMismatch(const std::string& path, long long cols, long long rows, int width, int height) {
    return path + ": " + std::to_string(cols) + "x" + std::to_string(rows) + " pixels, expected " +
           std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

bool writeTextFile(const std::string& path, const std::string& text, std::string& error) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // A failed open also leaves the stream in a failed state, so this one test covers opening and
    // writing.
    if (!out) {
        error = path + ": cannot write";
        return false;
    }
    return true;
}


bool parseCameraInfo(const std::string& text, CameraInfo& info, std::string& error) {
    // With exceptions turned off, malformed text yields a discarded value instead of a throw.
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "camera.json is not a JSON object";
        return false;
    }
    CameraInfo parsed;
    // Reads one optional integer key. A missing key succeeds and leaves `value` alone, so the
    // caller must put the default there first.
    auto integer = [&](const char* key, long long lo, long long hi, long long& value) {
        if (!doc.contains(key)) return true;  // keep the default
        const json& v = doc[key];
        if (!v.is_number_integer() && !v.is_number_unsigned()) {
            error = std::string("camera.json: \"") + key + "\" is not an integer";
            return false;
        }
        value = v.get<long long>();
        // An unsigned number too large for long long turns negative in the conversion, and since
        // no lower bound is below 0, this test refuses it too.
        if (value < lo || value > hi) {
            error = std::string("camera.json: \"") + key + "\" is out of range";
            return false;
        }
        return true;
    };
    long long width = parsed.width, height = parsed.height, fps = parsed.fps, zpd = 120;
    // The chain stops at the first bad key, so `error` names that one. The limits also make the
    // later narrowing casts lossless.
    if (!integer("width", 1, 4096, width) || !integer("height", 1, 4096, height) || !integer("fps", 1, 1000, fps) ||
        !integer("zpd", 0, 1000000, zpd))
        return false;
    if (doc.contains("zpps")) {
        if (!doc["zpps"].is_number()) {
            error = "camera.json: \"zpps\" is not a number";
            return false;
        }
        parsed.zpps = doc["zpps"].get<double>();
        // Zero and negative sizes are refused here because focalLengthOf derives the focal length
        // from this value.
        if (!std::isfinite(parsed.zpps) || parsed.zpps <= 0.0) {
            error = "camera.json: \"zpps\" must be a positive number";
            return false;
        }
    }
    parsed.width = static_cast<int>(width);
    parsed.height = static_cast<int>(height);
    parsed.fps = static_cast<int>(fps);
    parsed.zpd = static_cast<uint64_t>(zpd);
    info = parsed;
    return true;
}

bool readCameraInfo(const std::string& dir, CameraInfo& info, std::string& error) {
    std::string path = (fs::path(dir) / "camera.json").string();
    std::string text;
    if (!readText(path, text, error)) return false;
    if (!parseCameraInfo(text, info, error)) {
        // The parser knows only the text, so the path is added here to tell the user which
        // recording is at fault.
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool writeCameraInfo(const std::string& dir, const CameraInfo& info, std::string& error) {
    json doc = {{"width", info.width}, {"height", info.height}, {"fps", info.fps}, {"zpd", info.zpd}, {"zpps", info.zpps}};
    return writeTextFile((fs::path(dir) / "camera.json").string(), doc.dump() + "\n", error);
}

std::string frameFileName(int index) {
    char name[32];
    // Indices from 0 to 999999 give exactly six digits, the only form listFrames accepts.
    std::snprintf(name, sizeof name, "frame_%06d.png", index);
    return name;
}

bool listFrames(const std::string& dir, std::vector<std::string>& frames, std::string& error) {
    frames.clear();
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        error = dir + ": not a recording directory";
        return false;
    }
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        std::string name = entry.path().filename().string();
        // The length 16 is 6 for the prefix, 6 digits and 4 for the extension. It is tested first,
        // so the substring and the digit range below stay inside the name. Other files in the
        // directory are skipped without an error.
        if (name.size() == 16 && name.rfind("frame_", 0) == 0 && name.substr(12) == ".png" &&
            std::all_of(name.begin() + 6, name.begin() + 12, [](char c) { return c >= '0' && c <= '9'; }))
            frames.push_back(entry.path().string());
    }
    if (ec) {
        error = dir + ": " + ec.message();
        return false;
    }
    if (frames.empty()) {
        error = dir + ": no frame_NNNNNN.png files";
        return false;
    }
    // Directory iteration has no defined order. With the same directory in front and a fixed
    // number of digits, sorting as text is also sorting by frame number.
    std::sort(frames.begin(), frames.end());
    return true;
}

bool readDepthFrame(const std::string& path, int width, int height, cv::Mat& depth, std::string& error) {
    // Only PNG files reach the decoder: OpenCV picks its decoder from the file's contents, and
    // some of them abort the process on malformed input. A small file can also declare a huge
    // image, so the declared size is checked before anything is decoded.
    uint32_t declaredWidth = 0, declaredHeight = 0;
    if (!pngHeaderSize(path, declaredWidth, declaredHeight)) {
        error = path + ": not a readable PNG image";
        return false;
    }
    if (declaredWidth != static_cast<uint32_t>(width) || declaredHeight != static_cast<uint32_t>(height)) {
        error = sizeMismatch(path, declaredWidth, declaredHeight, width, height);
        return false;
    }
    cv::Mat image;
    try {
        // The unchanged flag keeps the 16-bit samples and the channel count; the default mode
        // would convert to 8-bit colour and lose the millimetres.
        image = cv::imread(path, cv::IMREAD_UNCHANGED);
    } catch (const cv::Exception&) {
        // A decoder exception becomes an empty image, so both kinds of decoding failure meet in
        // the check below.
        image.release();
    }
    if (image.empty()) {
        error = path + ": not a readable PNG image";
        return false;
    }
    if (image.type() != CV_16UC1) {
        error = path + ": not a 16-bit single-channel image";
        return false;
    }
    // The decoded image is measured as well as the header, because callers pass its raw pixel
    // pointer on and rely on these dimensions.
    if (image.cols != width || image.rows != height) {
        error = sizeMismatch(path, image.cols, image.rows, width, height);
        return false;
    }
    // Assigned only after every check, so a refused file leaves the caller's matrix alone. The
    // assignment shares the pixel buffer and copies no pixels.
    depth = image;
    return true;
}

bool writeDepthFrame(const std::string& path, const cv::Mat& depth, std::string& error) {
    bool written = false;
    try {
        // Level 1 trades file size for speed; PNG is lossless at every level, so the depths are
        // unaffected.
        written = cv::imwrite(path, depth, {cv::IMWRITE_PNG_COMPRESSION, 1});
    } catch (const cv::Exception& e) {
        error = path + ": " + e.what();
        return false;
    }
    // OpenCV can also fail by returning false without an exception, and then there is no text of
    // its own to pass on.
    if (!written) error = path + ": cannot write";
    return written;
}

bool parsePoses(const std::string& text, std::vector<FrameLabels>& labels, std::string& error) {
    std::vector<FrameLabels> parsed;
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        // Blank lines are skipped after being counted, so reported line numbers match the file.
        // The carriage return is in the set so that an empty line with Windows line endings counts
        // as blank.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        // Returns false itself, so that a check can set the message and leave the parser in one
        // statement.
        auto fail = [&](const std::string& why) {
            error = "poses.jsonl line " + std::to_string(lineNumber) + ": " + why;
            return false;
        };
        json doc = json::parse(line, nullptr, false);
        if (doc.is_discarded() || !doc.is_object()) return fail("not a JSON object");
        if (!doc.contains("frame") || !doc["frame"].is_number_integer()) return fail("no integer \"frame\"");
        if (!doc.contains("heads") || !doc["heads"].is_array()) return fail("no \"heads\" array");
        FrameLabels frame;
        long long index = doc["frame"].get<long long>();
        // The upper bound keeps the index within int for the cast that follows.
        if (index < 0 || index > 100000000) return fail("\"frame\" out of range");
        frame.frame = static_cast<int>(index);
        // An empty array is valid and gives a frame without heads. One malformed head fails the
        // whole text rather than being dropped.
        for (const json& head : doc["heads"]) {
            LabelledHead h;
            if (!head.is_object() || !head.contains("centre") || !head.contains("angles") ||
                !readFloats(head["centre"], h.centre) || !readFloats(head["angles"], h.angles))
                return fail("a head needs \"centre\" and \"angles\" of three numbers");
            frame.heads.push_back(h);
        }
        parsed.push_back(std::move(frame));
    }
    labels = std::move(parsed);
    return true;
}

bool readPoses(const std::string& dir, std::vector<FrameLabels>& labels, std::string& error) {
    return readPosesFile((fs::path(dir) / "poses.jsonl").string(), labels, error);
}

bool readPosesFile(const std::string& path, std::vector<FrameLabels>& labels, std::string& error) {
    std::string text;
    if (!readText(path, text, error)) return false;
    if (!parsePoses(text, labels, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

float focalLengthOf(const CameraInfo& camera) { return focalLengthFrom(camera.zpd, camera.zpps * 2.0); }

bool readLabelledRecording(const std::string& dir, LabelledRecording& r, std::string& error) {
    if (!readCameraInfo(dir, r.camera, error) || !listFrames(dir, r.frames, error) || !readPoses(dir, r.labels, error))
        return false;
    // Labels belong to frames by position, entry k to the k-th sorted file, so the counts must be
    // equal. On this and the other failures `r` may be partly filled and should not be used.
    if (r.labels.size() != r.frames.size()) {
        error = dir + "/poses.jsonl: " + std::to_string(r.labels.size()) + " lines for " +
                std::to_string(r.frames.size()) + " frames";
        return false;
    }
    // The point cloud has fixed dimensions, so a labelled recording of another size is refused
    // before any frame is decoded.
    if (r.camera.width != cloudCols || r.camera.height != cloudRows) {
        error = dir + "/camera.json: frames must be " + std::to_string(cloudCols) + " x " + std::to_string(cloudRows);
        return false;
    }
    return true;
}

// Angles 30, 15 and -20 over the full range give 0.5, 0.2 and 0.5, so the result is 0.5. An axis
// with range 0 is skipped, which avoids dividing by zero, and if all are skipped the result is 0.
double poseExtremeness(const std::array<float, 3>& angles, const std::array<double, 3>& range) {
    double extremeness = 0.0;
    for (size_t k = 0; k < 3; ++k)
        if (range[k] > 0) extremeness = std::max(extremeness, std::abs(angles[k]) / range[k]);
    // An angle beyond its range, such as 90 over 60, would give 1.5 and is capped here.
    return std::min(1.0, extremeness);
}

std::string posesLine(const FrameLabels& labels) {
    // Starting from an explicit array makes a frame without heads print as [], which parsePoses
    // needs; a default json value would print as null.
    json heads = json::array();
    for (const LabelledHead& h : labels.heads)
        heads.push_back({{"centre", {h.centre[0], h.centre[1], h.centre[2]}}, {"angles", {h.angles[0], h.angles[1], h.angles[2]}}});
    // Dumping without an indent keeps the object on one line, as the line-based parser requires.
    // The line break is left to the caller.
    return json{{"frame", labels.frame}, {"heads", heads}}.dump();
}
