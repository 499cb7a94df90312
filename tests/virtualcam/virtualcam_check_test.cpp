// The acceptance tool: a plain OpenNI program reading the virtual camera, and its verdicts.

#include <array>
#include <cstdio>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "acquisition/openni_sandbox.h"
#include "stream_summary.h"

namespace {

// The status of -1 stays when the command can't be started, and is also used when it ends by a
// signal, so neither can pass for an exit code a test expects.
struct CheckRun {
    int status = -1;
    std::string out;
};

CheckRun runCheck(const std::string& arguments) {
    CheckRun run;
    // The tool's stderr is thrown away so that `out` holds stdout alone, which a test parses as
    // JSON.
    const std::string command = std::string(KESTRUNE_VIRTUALCAM_CHECK) + " " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.out.append(buffer.data(), n);
    // pclose waits for the child and returns a wait status, not an exit code: exit code 2 has to
    // be unpacked with WEXITSTATUS.
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

TEST(VirtualcamCheck, ConfirmsThatTheCameraPlaysTheRecording) {
    OpenNISandbox sandbox;
    const std::string dir = sandbox.dir() + "/recording";
    writeRecording(dir, {patternFrame(1), patternFrame(2), patternFrame(3)});
    OpenNISandbox::useDepthSource(dir);
    // Six frames are asked of a recording of three, so the run has to go past the end of the
    // recording and still count as in order.
    const CheckRun run = runCheck("--frames 6 --recording " + dir);
    ASSERT_EQ(run.status, 0) << run.out;
    const nlohmann::json summary = nlohmann::json::parse(run.out);
    EXPECT_EQ(summary["frames"], 6);
    EXPECT_EQ(summary["matched"], 6);
    EXPECT_EQ(summary["in_order"], true);
    EXPECT_EQ(summary["zpd"], 120);
    EXPECT_EQ(summary["zpps"], 0.1042);
}

TEST(VirtualcamCheck, FailsWithoutADepthSourceAndOnBadFlags) {
    OpenNISandbox sandbox;
    OpenNISandbox::clearDepthSource();
    // Exit code 1 stands for a missing depth source, 2 for arguments the tool rejects.
    EXPECT_EQ(runCheck("--frames 1").status, 1);
    EXPECT_EQ(runCheck("--frames 0").status, 0) << "OpenNI itself starts";
    EXPECT_EQ(runCheck("--frames -3").status, 2);
}

// Times follow from the id at about 30 frames a second: id 3 gives 99999 us and 99.9 ms. An
// `index` of -1 marks a frame that isn't in the recording.
ReceivedFrame frame(uint32_t id, int index) {
    ReceivedFrame f;
    f.id = id;
    f.timestampUs = id * 33333ull;
    f.arrivalMs = id * 33.3;
    f.recordingIndex = index;
    return f;
}

struct StreamCase {
    const char* what;
    std::vector<ReceivedFrame> frames;
    bool plays;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.what; }

class StreamVerdict : public ::testing::TestWithParam<StreamCase> {};

// In the passing cases the index advances as far as the id does, modulo 3: from id 1 to 3 it goes
// from 0 to 2, and from id 3 to 4 it wraps from 2 to 0.
TEST_P(StreamVerdict, JudgesOrderAgainstARecordingOfThreeFrames) {
    const StreamCase& c = GetParam();
    EXPECT_EQ(streamPlaysRecording(summarizeStream(c.frames, 3)), c.plays) << c.what;
}

// `what` becomes the last part of the test name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Streams, StreamVerdict,
    ::testing::Values(StreamCase{"InOrderLooping", {frame(1, 0), frame(2, 1), frame(3, 2), frame(4, 0)}, true},
                      StreamCase{"SkippedIdSkipsAFrame", {frame(1, 0), frame(3, 2), frame(4, 0)}, true},
                      StreamCase{"StartingMidRecording", {frame(5, 1), frame(6, 2)}, true},
                      StreamCase{"FrameRepeatedUnderANewId", {frame(1, 0), frame(2, 0)}, false},
                      StreamCase{"FramesSwapped", {frame(1, 0), frame(2, 2), frame(3, 1)}, false},
                      StreamCase{"UnknownFrame", {frame(1, 0), frame(2, -1)}, false},
                      StreamCase{"IdsGoingBack", {frame(2, 1), frame(1, 0)}, false},
                      StreamCase{"NothingReceived", {}, false}), [](const auto& info) { return std::string(info.param.what); });

}  // namespace
