// Damaged .oni files: every tool that reads them exits 1 with one line naming the file,
// never by a signal, and writes nothing; OpenNI's player itself crashes on some of them.
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "acquisition/openni_sandbox.h"
#include "bad_inputs/malformed_files.h"
#include "bad_inputs/tool_run.h"

namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

class BadOniFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sandbox_ = new OpenNISandbox;
        const std::string dir = sandbox_->dir() + "/recording";
        writeRecording(dir, {patternFrame(1), patternFrame(2), patternFrame(3)});
        std::ofstream(dir + "/poses.jsonl") << "{\"frame\":0,\"heads\":[]}\n{\"frame\":1,\"heads\":[]}\n"
                                               "{\"frame\":2,\"heads\":[]}\n";
        writeOniFile(dir, sandbox_->dir() + "/good.oni");
        good_ = new std::string(fileBytes(sandbox_->dir() + "/good.oni"));
    }
    static void TearDownTestSuite() {
        delete good_;
        delete sandbox_;
    }

    // Runs every .oni reader on `bytes`; `mustRefuse` when the file cannot be a recording.
    void expectRefused(const std::string& name, const std::string& bytes, bool mustRefuse) {
        const std::string file = scratch_.path(name);
        writeFile(file, bytes);
        const std::string poses = " --poses " + sandbox_->dir() + "/recording/poses.jsonl ";
        const std::pair<const char*, std::string> runs[] = {
            {"kestrune-estimate", "--forest " + scratch_.path("tree") + " --trees 1 " + file},
            {"kestrune-eval", "--forest " + scratch_.path("tree") + " --trees 1" + poses + file},
            {"kestrune-record", "--from " + file + " --out " + scratch_.path("converted")},
        };
        for (const auto& [tool, args] : runs) {
            const ToolRun r = runTool(tool, args, scratch_.path());
            EXPECT_FALSE(r.signalled) << tool << " " << name;
            EXPECT_FALSE(r.sanitizerReport()) << r.err;
            EXPECT_FALSE(fs::exists(scratch_.path("converted"))) << tool << " " << name;
            if (r.exitCode == 0 && !mustRefuse) continue;  // a flip that left a playable file
            EXPECT_EQ(r.exitCode, 1) << tool << " " << name << "\n" << r.err;
            EXPECT_EQ(r.out, "") << tool << " " << name;
            EXPECT_THAT(r.err, HasSubstr(file + ": ")) << tool << " " << name;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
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
    expectRefused("empty.oni", "", true);
    expectRefused("text.oni", "frame 1 2 3\n", true);
    expectRefused("png.oni", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0'), true);
}

TEST_F(BadOniFiles, TruncatedAtSeveralPoints) {
    for (size_t keep : {size_t{8}, size_t{300}, good_->size() / 3, good_->size() - 10})
        expectRefused("cut" + std::to_string(keep) + ".oni", good_->substr(0, keep), true);
}

TEST_F(BadOniFiles, FramesOfAnotherSize) {
    writeOniFileOfSize(sandbox_->dir() + "/good.oni", scratch_.path("small-source.oni"), 320, 240, 2);
    expectRefused("small.oni", fileBytes(scratch_.path("small-source.oni")), true);
}

TEST_F(BadOniFiles, FlippedHeaderBytes) {
    // Offsets where OpenNI's player crashed on a file of this kind.
    for (size_t at : {56, 136, 200, 248, 320, 432}) {
        std::string bytes = *good_;
        bytes[at] = static_cast<char>(bytes[at] ^ 0xff);
        expectRefused("flip" + std::to_string(at) + ".oni", bytes, false);
    }
}

}  // namespace
