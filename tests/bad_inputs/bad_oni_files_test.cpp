// Damaged .oni files: every tool that reads them exits 1 with one line naming the file,
// never by a signal, and writes nothing; OpenNI's player itself crashes on some of them.
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "acquisition/oni_recording.h"
#include "acquisition/oni_fixtures.h"
#include "acquisition/openni_sandbox.h"
#include "support/malformed_files.h"
#include "support/tool_run.h"

namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// The good recording is built once and shared by the tests, which damage copies of its bytes. Each
// test has its own scratch directory for the files it writes.
class BadOniFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sandbox_ = new OpenNISandbox;
        const std::string dir = sandbox_->dir() + "/recording";
        writeRecording(dir, {patternFrame(1), patternFrame(2), patternFrame(3)});
        // The unnamed stream closes at the end of the statement, so the poses are on disk before a
        // tool reads them. There is one line for each of the three frames.
        std::ofstream(dir + "/poses.jsonl") << "{\"frame\":0,\"heads\":[]}\n{\"frame\":1,\"heads\":[]}\n"
                                               "{\"frame\":2,\"heads\":[]}\n";
        writeOniFile(dir, sandbox_->dir() + "/good.oni");
        good_ = new std::string(fileBytes(sandbox_->dir() + "/good.oni"));
    }
    static void TearDownTestSuite() {
        delete good_;
        delete sandbox_;
    }

    // Runs every .oni reader on `bytes`, which must be refused.
    void expectRefused(const std::string& name, const std::string& bytes) {
        const std::string file = scratch_.path(name);
        writeFile(file, bytes);
        // kestrune-eval gets poses that fit the good recording, so they give it no other reason to
        // refuse.
        const std::string poses = " --poses " + sandbox_->dir() + "/recording/poses.jsonl ";
        // No tree file is written under this forest prefix, yet the single error line must name
        // the .oni file. The tools therefore have to check the recording before they report a
        // missing forest.
        const std::pair<const char*, std::string> runs[] = {
            {"kestrune-estimate", "--forest " + scratch_.path("tree") + " --trees 1 " + file},
            {"kestrune-eval", "--forest " + scratch_.path("tree") + " --trees 1" + poses + file},
            {"kestrune-record", "--from " + file + " --out " + scratch_.path("converted")},
        };
        for (const auto& [tool, args] : runs) {
            const ToolRun r = runTool(tool, args, scratch_.path());
            EXPECT_FALSE(r.signalled) << tool << " " << name;
            EXPECT_FALSE(r.sanitizerReport()) << r.err;
            // Checked after each tool, so output is blamed on the tool that left it.
            EXPECT_FALSE(fs::exists(scratch_.path("converted"))) << tool << " " << name;
            EXPECT_EQ(r.exitCode, 1) << tool << " " << name << "\n" << r.err;
            EXPECT_EQ(r.out, "") << tool << " " << name;
            EXPECT_THAT(r.err, HasSubstr(file + ": ")) << tool << " " << name;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        // Output that was begun under a temporary name must be gone as well.
        for (const auto& entry : fs::directory_iterator(scratch_.path()))
            EXPECT_EQ(entry.path().filename().string().find(".converted.partial"), std::string::npos);
    }

    static OpenNISandbox* sandbox_;
    static std::string* good_;
    ScratchDir scratch_;
};

OpenNISandbox* BadOniFiles::sandbox_ = nullptr;
std::string* BadOniFiles::good_ = nullptr;

TEST_F(BadOniFiles, EmptyAndForeignFiles) {
    expectRefused("empty.oni", "");
    expectRefused("text.oni", "frame 1 2 3\n");
    expectRefused("png.oni", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0'));
}

TEST_F(BadOniFiles, TruncatedAtSeveralPoints) {
    // The cuts range from a few header bytes to a file that lacks its last 10 bytes. The length
    // goes into the name, so each copy has its own file.
    for (size_t keep : {size_t{8}, size_t{300}, good_->size() / 3, good_->size() - 10})
        expectRefused("cut" + std::to_string(keep) + ".oni", good_->substr(0, keep));
}

TEST_F(BadOniFiles, FramesOfAnotherSize) {
    // This file is well formed and is refused for its frame size alone.
    writeOniFileOfSize(sandbox_->dir() + "/good.oni", scratch_.path("small-source.oni"), 320, 240, 2);
    expectRefused("small.oni", fileBytes(scratch_.path("small-source.oni")));
}

// Header flips: many make OpenNI's player crash, others leave a file that plays; the tools
// are run on the first few that the check refuses.
TEST_F(BadOniFiles, FlippedHeaderBytes) {
    int refused = 0;
    // Tries offsets 0, 8, 16 up to 792 and stops at the sixth refusal, since each refusal costs
    // three tool runs.
    for (size_t at = 0; at < 800 && refused < 6; at += 8) {
        std::string bytes = *good_;
        // XOR with 0xff inverts all eight bits, so the byte is certain to change: 0x01 becomes
        // 0xfe.
        bytes[at] = static_cast<char>(bytes[at] ^ 0xff);
        const std::string probe = scratch_.path("probe.oni");
        writeFile(probe, bytes);
        OniSummary summary;
        std::string reason;
        if (checkOniFile(probe, summary, reason)) continue;
        ++refused;
        expectRefused("flip" + std::to_string(at) + ".oni", bytes);
    }
    // Fails if too few flips were refused, in which case the tools would hardly have been tested.
    EXPECT_EQ(refused, 6);
}

}  // namespace
