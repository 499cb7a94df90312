/*
 * Loads another labelled set from disk: numbered depth files, and head poses from a directory of
 * text files or from one table. Both pose readers split text into tokens, demand that each is a
 * complete number, and let headsFrom cut the numbers into groups of twelve. They fill a local map
 * and move it to the caller only on success, so a failed read leaves the caller's poses as they
 * were. A frame listed without heads still gets a map entry, which keeps it distinct from a frame
 * that is not listed.
 */
#include "import/labelled_set.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/recording.h"

namespace fs = std::filesystem;

namespace {

// A finite number that is the whole token.
bool parseNumber(const std::string& token, double& value) {
    if (token.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(token.c_str(), &end);
    // strtod stops at the first character it cannot use, so "1.5x" leaves end short of the token's
    // end and is refused. It also accepts "nan" and "inf", which isfinite turns away. errno is
    // cleared beforehand because strtod sets it on a range error but does not reset it on success.
    return end == token.c_str() + token.size() && errno != ERANGE && std::isfinite(value);
}

bool readText(const std::string& path, std::string& text, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    // Inserting an empty file's buffer sets the fail bit on buffer, not on in, so an empty file
    // reads successfully as empty text.
    if (in) buffer << in.rdbuf();
    if (!in) {
        error = path + ": cannot read";
        return false;
    }
    text = buffer.str();
    return true;
}

bool headsFrom(const std::vector<double>& numbers, size_t from, std::vector<ListedHead>& heads) {
    // The subtraction is unsigned, so from must not exceed numbers.size(). Heads are appended,
    // which lets several table lines add to one frame.
    if ((numbers.size() - from) % 12 != 0) return false;
    for (size_t i = from; i < numbers.size(); i += 12) {
        ListedHead h;
        for (int k = 0; k < 9; ++k) h.rotation[k] = numbers[i + k];
        for (int k = 0; k < 3; ++k) h.centre[k] = numbers[i + 9 + k];
        heads.push_back(h);
    }
    return true;
}

}  // namespace

bool frameNumber(const std::string& fileName, long long& number) {
    const size_t start = fileName.find_first_of("0123456789");
    if (start == std::string::npos) return false;
    size_t end = start;
    while (end < fileName.size() && std::isdigit(static_cast<unsigned char>(fileName[end]))) ++end;
    // Nine digits at most keep the number within a 32-bit int and stoll from throwing.
    if (end - start > 9) return false;
    number = std::stoll(fileName.substr(start, end - start));
    return true;
}

bool numberedFiles(const std::string& dir, const std::string& suffix, std::map<long long, std::string>& files,
                   std::string& error) {
    files.clear();
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        error = dir + ": no such directory";
        return false;
    }
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        // The size test comes first because the subtraction in compare would wrap for a name
        // shorter than the suffix. It also skips a file named just like the suffix.
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0 ||
            !entry.is_regular_file(ec))
            continue;
        long long number = 0;
        if (!frameNumber(name, number)) {
            error = entry.path().string() + ": no frame number in the name";
            return false;
        }
        // emplace keeps the earlier entry, so at->second names the file already holding the
        // number, as when "f_1.png" and "f_001.png" both give 1.
        auto [at, added] = files.emplace(number, entry.path().string());
        if (!added) {
            error = entry.path().string() + ": frame " + std::to_string(number) + " is also " + at->second;
            return false;
        }
    }
    if (ec) {
        error = dir + ": " + ec.message();
        return false;
    }
    if (files.empty()) {
        error = dir + ": no *" + suffix + " files";
        return false;
    }
    // The map iterates in ascending order and numbering may start anywhere: 5, 6, 8 fails with
    // missing frame 7.
    long long expected = files.begin()->first;
    for (const auto& [number, path] : files) {
        if (number != expected) {
            error = dir + ": missing frame " + std::to_string(expected);
            return false;
        }
        ++expected;
    }
    return true;
}

bool readPoseFiles(const std::string& dir, SetPoses& poses, std::string& error) {
    std::map<long long, std::string> files;
    if (!numberedFiles(dir, ".txt", files, error)) return false;
    SetPoses read;
    for (const auto& [number, path] : files) {
        std::string text;
        if (!readText(path, text, error)) return false;
        std::istringstream in(text);
        std::vector<double> numbers;
        std::string token;
        while (in >> token) {
            double v = 0;
            if (!parseNumber(token, v)) {
                error = path + ": \"" + token.substr(0, 40) + "\" is not a number";
                return false;
            }
            numbers.push_back(v);
        }
        // read[number] creates the entry even when the file holds no numbers, which makes an empty
        // file a frame with no heads.
        if (!headsFrom(numbers, 0, read[number])) {
            error = path + ": " + std::to_string(numbers.size()) + " numbers, 12 per head expected";
            return false;
        }
    }
    poses = std::move(read);
    return true;
}

bool readPoseTable(const std::string& path, SetPoses& poses, std::string& error) {
    std::string text;
    if (!readText(path, text, error)) return false;
    SetPoses read;
    std::istringstream lines(text);
    std::string line;
    for (int lineNumber = 1; std::getline(lines, line); ++lineNumber) {
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        auto fail = [&](const std::string& why) {
            error = path + " line " + std::to_string(lineNumber) + ": " + why;
            return false;
        };
        std::istringstream in(line);
        std::vector<double> numbers;
        std::string token;
        while (in >> token) {
            double v = 0;
            if (!parseNumber(token, v)) return fail("\"" + token.substr(0, 40) + "\" is not a number");
            numbers.push_back(v);
        }
        if (numbers.size() != 13 && numbers.size() != 1)
            return fail("a frame number and 12 numbers expected (or the number alone for a frame without heads)");
        // With the bound and the whole-number test passed, the cast to long long below is exact.
        if (numbers[0] < 0 || numbers[0] > 1e9 || numbers[0] != std::floor(numbers[0]))
            return fail("the frame number is not a whole number");
        // A size of 1 or 13 leaves 0 or 12 numbers after the frame number. A lone number creates
        // an empty entry; a repeated frame number adds another head.
        if (!headsFrom(numbers, 1, read[static_cast<long long>(numbers[0])])) return fail("12 numbers per head");
    }
    poses = std::move(read);
    return true;
}

bool readSetDepth(const std::string& path, bool raw, int width, int height, cv::Mat& depth, std::string& error) {
    if (!raw) return readDepthFrame(path, width, height, depth, error);
    // The cast makes the product size_t arithmetic; 640 x 480 gives 614400 bytes.
    const size_t expected = static_cast<size_t>(width) * height * 2;
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec || size != expected) {
        error = path + ": " + (ec ? "cannot read" : std::to_string(size) + " bytes, " + std::to_string(expected) +
                                                        " expected for " + std::to_string(width) + "x" +
                                                        std::to_string(height) + " 16-bit pixels");
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes(expected);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(expected))) {
        error = path + ": cannot read";
        return false;
    }
    cv::Mat frame(height, width, CV_16UC1);
    // Assembling the value from bytes, low one first, gives the same result on any host: 0x34,
    // 0x12 becomes 0x1234. The newly allocated matrix is continuous, so the pointer to row 0 can
    // index the whole frame.
    for (size_t i = 0; i < expected / 2; ++i)
        frame.ptr<uint16_t>()[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    depth = frame;
    return true;
}
