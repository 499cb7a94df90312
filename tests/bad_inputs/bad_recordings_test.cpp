// Malformed recordings and frames: the tools exit 1 with one line naming the file and the
// fault, never by a signal, and print no result for the bad frame.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "support/malformed_files.h"
#include "support/tool_run.h"

namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// One way to spoil a recording and the message it must cause. An empty file means that the message
// names the recording directory itself, as when it has no frames.
struct RecordingCase {
    const char* name;
    std::function<void(const std::string& dir)> spoil;  // turns a valid recording into a bad one
    const char* file;                                   // the file the message names, in the recording
    const char* fault;                                  // part of the message
};

// The buffer has its full size from the start, so the result has exactly keep bytes; a shorter
// source would leave zeros at the end. The unnamed input stream is closed before the same path is
// written.
void cutFile(const std::string& path, size_t keep) {
    std::string bytes(keep, '\0');
    std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(keep));
    writeFile(path, bytes);
}

// Stream buffer iterators pass every byte on unchanged, whitespace included. A file that cannot be
// opened gives an empty string.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The valid recording has this one frame: removing it, as no_frames does, leaves none.
void replaceFrame(const std::string& dir, const std::string& bytes) { writeFile(dir + "/frame_000000.png", bytes); }

void PrintTo(const RecordingCase& c, std::ostream* os) { *os << c.name; }

// Each row breaks one thing, so the message can be tied to it. frame_8_bit has the right size and
// the wrong pixel type, while frame_wrong_size is refused for its size. In the camera.json rows
// with a bad value, the one key present is the one the message must name.
const RecordingCase recordingCases[] = {
    {"no_camera_json", [](const std::string& d) { fs::remove(d + "/camera.json"); }, "camera.json", "cannot open"},
    {"camera_json_not_json", [](const std::string& d) { writeFile(d + "/camera.json", "width=640"); }, "camera.json",
     "not a JSON object"},
    {"camera_json_truncated", [](const std::string& d) { writeFile(d + "/camera.json", R"({"width":640,"hei)"); },
     "camera.json", "not a JSON object"},
    {"zpps_zero", [](const std::string& d) { writeFile(d + "/camera.json", R"({"zpps":0})"); }, "camera.json",
     "\"zpps\" must be a positive number"},
    {"width_as_text", [](const std::string& d) { writeFile(d + "/camera.json", R"({"width":"640"})"); }, "camera.json",
     "\"width\" is not an integer"},
    {"negative_zpd", [](const std::string& d) { writeFile(d + "/camera.json", R"({"zpd":-120})"); }, "camera.json",
     "\"zpd\" is out of range"},
    {"no_frames", [](const std::string& d) { fs::remove(d + "/frame_000000.png"); }, "", "no frame_NNNNNN.png files"},
    {"frame_truncated", [](const std::string& d) { cutFile(d + "/frame_000000.png", 100); }, "frame_000000.png",
     "not a readable PNG image"},
    {"frame_is_text", [](const std::string& d) { replaceFrame(d, "not an image\n"); }, "frame_000000.png",
     "not a readable PNG image"},
    {"frame_empty", [](const std::string& d) { replaceFrame(d, ""); }, "frame_000000.png", "not a readable PNG image"},
    {"frame_8_bit",
     [](const std::string& d) { cv::imwrite(d + "/frame_000000.png", cv::Mat(480, 640, CV_8UC1, cv::Scalar(90))); },
     "frame_000000.png", "not a 16-bit single-channel image"},
    {"frame_wrong_size", [](const std::string& d) { replaceFrame(d, pngDeclaring(320, 240)); }, "frame_000000.png",
     "320x240 pixels, expected 640x480"},
    // Bytes that another of OpenCV's image decoders claims (DICOM) and that made it abort the
    // process; a fuzzer found them.
    {"frame_in_another_format",
     [](const std::string& d) { replaceFrame(d, readBytes("fuzz/crashes/depth_png/bad-dicom-lookalike.png")); },
     "frame_000000.png", "not a readable PNG image"},
    // A frame of a few bytes that declares 30000 x 30000 pixels is refused before it is decoded.
    {"frame_declares_huge_size", [](const std::string& d) { replaceFrame(d, pngDeclaring(30000, 30000)); },
     "frame_000000.png", "30000x30000 pixels, expected 640x480"},
};

class BadRecording : public ::testing::TestWithParam<RecordingCase> {
protected:
    // The recording is complete before spoil runs, because the spoil functions remove or overwrite
    // files that must already exist. The tree file is valid, so the forest gives no reason to
    // fail.
    void SetUp() override {
        writeFile(dir.path("tree000.data"), treeFileBytes(validTree()));
        writeValidRecording(recording);
        GetParam().spoil(recording);
    }
    void expectRefused(const ToolRun& r) const {
        EXPECT_FALSE(r.signalled);
        EXPECT_FALSE(r.sanitizerReport()) << r.err;
        EXPECT_EQ(r.exitCode, 1) << r.err;
        // Joins directory and file as the tools print them; with an empty file no slash may be
        // added.
        const std::string named = std::string(GetParam().file).empty() ? recording : recording + "/" + GetParam().file;
        EXPECT_THAT(r.err, HasSubstr(named + ": "));
        EXPECT_THAT(r.err, HasSubstr(GetParam().fault));
    }
    // Must be declared before recording, whose initialiser calls dir.path: members are initialised
    // in the order of their declaration.
    ScratchDir dir;
    const std::string recording = dir.path("recording");
};

TEST_P(BadRecording, EstimateToolExitsOne) {
    const ToolRun r = runTool("kestrune-estimate", "--forest " + dir.path("tree") + " --trees 1 " + recording, dir.path());
    expectRefused(r);
    // Results go to stdout and messages to stderr, so a refused recording must leave stdout empty.
    EXPECT_EQ(r.out, "");
}

TEST_P(BadRecording, EvalToolExitsOne) {
    expectRefused(runTool("kestrune-eval", "--forest " + dir.path("tree") + " --trees 1 " + recording, dir.path()));
}

// Training reads the recording itself and needs no forest; --out names where the new trees would
// go.
TEST_P(BadRecording, TrainToolExitsOne) {
    expectRefused(runTool("kestrune-train", recording + " --out " + dir.path("trained") + " --trees 1", dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Cases, BadRecording, ::testing::ValuesIn(recordingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The text replaces the whole poses.jsonl, and fault is a part of the message, with the line
// number where the case is about it.
struct PosesCase {
    const char* name;
    const char* text;
    const char* fault;
};

void PrintTo(const PosesCase& c, std::ostream* os) { *os << c.name; }

const PosesCase posesCases[] = {
    {"not_json", "frame 0\n", "line 1: not a JSON object"},
    {"second_line_broken", "{\"frame\":0,\"heads\":[]}\n{\"frame\":1,\"heads\":[\n", "line 2: not a JSON object"},
    {"frame_not_integer", "{\"frame\":\"0\",\"heads\":[]}\n", "no integer \"frame\""},
    {"heads_not_array", "{\"frame\":0,\"heads\":{}}\n", "no \"heads\" array"},
    {"short_centre", "{\"frame\":0,\"heads\":[{\"centre\":[1,2],\"angles\":[0,0,0]}]}\n", "three numbers"},
    {"centre_beyond_float", "{\"frame\":0,\"heads\":[{\"centre\":[1,2,1e300],\"angles\":[0,0,0]}]}\n", "three numbers"},
    {"negative_frame", "{\"frame\":-3,\"heads\":[]}\n", "\"frame\" out of range"},
};

class BadPoses : public ::testing::TestWithParam<PosesCase> {};

TEST_P(BadPoses, EvalAndTrainExitOneNamingTheLine) {
    ScratchDir dir;
    const std::string recording = dir.path("recording");
    writeFile(dir.path("tree000.data"), treeFileBytes(validTree()));
    writeValidRecording(recording);
    // Overwrites the poses of an otherwise valid recording, so the frames and camera.json cannot
    // be the cause of the refusal.
    writeFile(recording + "/poses.jsonl", GetParam().text);
    // Both tools have finished before the loop body first runs. Each must report the same fault,
    // as the checks are shared.
    for (const ToolRun& r :
         {runTool("kestrune-eval", "--forest " + dir.path("tree") + " --trees 1 " + recording, dir.path()),
          runTool("kestrune-train", recording + " --out " + dir.path("trained") + " --trees 1", dir.path())}) {
        EXPECT_FALSE(r.signalled);
        EXPECT_FALSE(r.sanitizerReport()) << r.err;
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_THAT(r.err, HasSubstr(recording + "/poses.jsonl: "));
        EXPECT_THAT(r.err, HasSubstr(GetParam().fault));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadPoses, ::testing::ValuesIn(posesCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A bad frame given directly, after a good one: the good frame's line is printed, then the tool stops.
TEST(BadFrames, EstimateToolStopsAtTheBadFrame) {
    ScratchDir dir;
    writeFile(dir.path("tree000.data"), treeFileBytes(validTree()));
    writeValidFrame(dir.path("good.png"));
    // Size and bit depth are those of a valid frame, so the number of channels is what makes it
    // bad.
    writeFile(dir.path("bad.png"), pngDeclaring(640, 480, 16, 2));  // 16-bit RGB
    const ToolRun r = runTool("kestrune-estimate", "--forest " + dir.path("tree") + " --trees 1 " + dir.path("good.png") +
                                                       " " + dir.path("bad.png") + " " + dir.path("good.png"),
                              dir.path());
    EXPECT_FALSE(r.signalled);
    EXPECT_EQ(r.exitCode, 1);
    // One line for three frames: the first result is kept although the run fails, and the good
    // frame after the bad one is not estimated.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    EXPECT_THAT(r.err, HasSubstr(dir.path("bad.png") + ": "));
}

// The control for the cases above: if the unspoiled fixture were refused too, their exit code 1
// would prove nothing. The single output line matches its single frame.
TEST(BadFrames, TheValidRecordingFixtureIsAccepted) {
    ScratchDir dir;
    writeFile(dir.path("tree000.data"), treeFileBytes(validTree()));
    writeValidRecording(dir.path("recording"));
    const ToolRun r = runTool("kestrune-estimate", "--forest " + dir.path("tree") + " --trees 1 " + dir.path("recording"),
                              dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
}

}  // namespace
