// poses.jsonl of a recording on arbitrary text.
#include <cmath>
#include <string>

#include "common/recording.h"
#include "fuzz_entries.h"
#include "fuzz_support.h"

namespace {

bool sameHeads(const FrameLabels& a, const FrameLabels& b) {
    if (a.frame != b.frame || a.heads.size() != b.heads.size()) return false;
    for (size_t i = 0; i < a.heads.size(); ++i)
        if (a.heads[i].centre != b.heads[i].centre || a.heads[i].angles != b.heads[i].angles) return false;
    return true;
}

}  // namespace

FuzzOutcome fuzzPosesJsonl(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<FrameLabels> labels(1);  // must stay untouched on failure
    std::string error;
    if (!parsePoses(text, labels, error)) {
        FUZZ_CHECK(error.rfind("poses.jsonl line ", 0) == 0);
        FUZZ_CHECK(labels.size() == 1);
        return FuzzOutcome::Refused;
    }
    for (const FrameLabels& frame : labels) {
        FUZZ_CHECK(frame.frame >= 0);
        for (const LabelledHead& head : frame.heads)
            for (int k = 0; k < 3; ++k) FUZZ_CHECK(std::isfinite(head.centre[k]) && std::isfinite(head.angles[k]));

        // Every parsed line writes back as a line that parses to the same labels.
        std::vector<FrameLabels> again;
        FUZZ_CHECK(parsePoses(posesLine(frame), again, error));
        FUZZ_CHECK(again.size() == 1 && sameHeads(again[0], frame));
    }
    return FuzzOutcome::Accepted;
}
