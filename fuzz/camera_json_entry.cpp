// camera.json of a recording on arbitrary text.
#include <cmath>
#include <string>

#include "common/recording.h"
#include "fuzz_entries.h"
#include "fuzz_support.h"

FuzzOutcome fuzzCameraJson(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CameraInfo info;
    info.width = -1;  // must stay untouched on failure
    std::string error;
    if (!parseCameraInfo(text, info, error)) {
        FUZZ_CHECK(!error.empty());
        FUZZ_CHECK(info.width == -1);
        return FuzzOutcome::Refused;
    }
    FUZZ_CHECK(info.width >= 1 && info.width <= 4096 && info.height >= 1 && info.height <= 4096);
    FUZZ_CHECK(info.fps >= 1 && info.fps <= 1000);
    FUZZ_CHECK(std::isfinite(info.zpps) && info.zpps > 0.0);

    // What the writer writes reads back as the same camera.
    CameraInfo again;
    FUZZ_CHECK(writeCameraInfo(scratchDirectory(), info, error));
    FUZZ_CHECK(readCameraInfo(scratchDirectory(), again, error));
    FUZZ_CHECK(again.width == info.width && again.height == info.height && again.fps == info.fps &&
               again.zpd == info.zpd && again.zpps == info.zpps);
    return FuzzOutcome::Accepted;
}
