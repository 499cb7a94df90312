// The configuration reader on arbitrary text.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "fuzz_entries.h"
#include "fuzz_support.h"
#include "service/config_file.h"

namespace {

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool sameValues(const TrackerParams& a, const TrackerParams& b) {
    return a.treePathPrefix == b.treePathPrefix && a.treeCount == b.treeCount && sameBits(a.maxVariance, b.maxVariance) &&
           sameBits(a.clusterRadiusRatio, b.clusterRadiusRatio) && sameBits(a.refineRadiusRatio, b.refineRadiusRatio) &&
           a.stride == b.stride && a.maxDistance == b.maxDistance && a.headThreshold == b.headThreshold;
}

TrackerParams readText(const std::string& text, TrackerParams params = {}) {
    std::istringstream in(text);
    readConfigValues(in, params);
    return params;
}

// The same tokens with every run of whitespace turned into one line end.
std::string oneTokenPerLine(const std::string& text) {
    std::string out;
    bool inSpace = false;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!inSpace) out += '\n';
            inSpace = true;
        } else {
            out += c;
            inSpace = false;
        }
    }
    return out;
}

size_t lineCount(const std::string& text) {
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// Differs from the defaults in every field, so a field the reader did not set shows.
TrackerParams poisoned() {
    TrackerParams p;
    p.treePathPrefix = "unset";
    p.treeCount = -7;
    p.maxVariance = -7.0f;
    p.clusterRadiusRatio = -7.0f;
    p.refineRadiusRatio = -7.0f;
    p.stride = -7;
    p.maxDistance = -7;
    p.headThreshold = -7;
    return p;
}

}  // namespace

FuzzOutcome fuzzConfigFile(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const TrackerParams params = readText(text);
    // Blanks, tabs and line ends all separate tokens; their number and kind do not matter.
    FUZZ_CHECK(sameValues(params, readText(oneTokenPerLine(text))));

    std::ostringstream summary;
    printParameterSummary(summary, params);
    FUZZ_CHECK(lineCount(summary.str()) == 12);

    // The file path of the reader, as initConfig runs it.
    trackerParams = TrackerParams{};
    readConfigFile(scratchFile(data, size).c_str());
    // The file gives the same values, with a stride below 1 raised to 1.
    TrackerParams fromFile = trackerParams;
    FUZZ_CHECK(fromFile.stride == (params.stride < 1 ? 1 : params.stride));
    fromFile.stride = params.stride;
    FUZZ_CHECK(sameValues(fromFile, params));
    // All eight values were read exactly when the result does not depend on the values before.
    return sameValues(params, readText(text, poisoned())) ? FuzzOutcome::Accepted : FuzzOutcome::Refused;
}
