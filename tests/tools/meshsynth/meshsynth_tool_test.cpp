/*
 * Runs the kestrune-meshsynth program with a command line and judges it from outside, by its exit
 * code, its output streams and the files it leaves. Status 2 stands for a bad command line, 1 for
 * a file fault and 0 for success. After a failed run the tests look for rec/poses.jsonl, which
 * must not be there. After a good one they read the recording back through the shared recording
 * functions, so the writer and the readers are checked against each other.
 */
#include <algorithm>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/recording.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace {

using ::testing::HasSubstr;

ToolRun runMeshSynth(const TempDir& dir, const std::string& args) {
    return runTool("kestrune-meshsynth", args, dir.file(""));
}

// A file that cannot be opened gives an empty string here, not an error, so a comparison of two
// files means something only if one of them is known to exist.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(MeshSynthTool, HelpNamesTheFlagsAndTheCentre) {
    TempDir dir;
    const ToolRun r = runMeshSynth(dir, "--help");
    EXPECT_EQ(r.exitCode, 0);
    for (const char* flag : {"--out", "--frames", "--seed", "--people", "--pose", "--sweep", "--from", "--to",
                             "--max-pitch", "--max-yaw", "--max-roll", "--min-distance", "--max-distance", "--clean",
                             "--head-mesh", "--head-morph"})
        EXPECT_THAT(r.out, HasSubstr(flag));
    EXPECT_THAT(r.out, HasSubstr("ear canals"));
}

TEST(MeshSynthTool, UsageErrorsExitTwoWithOneLine) {
    TempDir dir;
    // The output path is valid in each of these cases, so the refusal has to come from the rest of
    // the line. The first lacks a seed, others give half a sweep or a range without its sweep, and
    // the last asks for morphing without a head mesh. The huge, infinite and nan values check that
    // numbers which parse are still held to a range.
    const std::string out = "--out " + dir.file("rec") + " ";
    for (const std::string& args :
         {out + "--frames 2", out + "--frames 0 --seed 1", out + "--frames 2 --seed 1 --people 4",
          out + "--frames 2 --seed 1 --pose 1,2,3", out + "--frames 2 --seed 1 --pose 0,0,1000,0,0,x",
          out + "--frames 2 --seed 1 --pose 0,0,100,0,0,0", out + "--frames 2 --seed 1 --sweep tilt --from 0 --to 1",
          out + "--frames 2 --seed 1 --sweep yaw --from 0", out + "--frames 2 --seed 1 --from 0 --to 1",
          out + "--frames 2 --seed 1 --min-distance 2000 --max-distance 1000",
          out + "--frames 2 --seed 1 --max-distance 9000", out + "--frames 2 --seed 1 --max-yaw -3",
          out + "--frames 2 --seed 1 --pose 1e30,0,1000,0,0,0", out + "--frames 2 --seed 1 --pose 0,0,1e9,0,0,0",
          out + "--frames 2 --seed 1 --pose 0,0,1000,0,1e20,0", out + "--frames 2 --seed 1 --pose 0,0,1000,0,0,inf",
          out + "--frames 2 --seed 1 --sweep yaw --from -1e300 --to 0", out + "--frames 2 --seed 1 --sweep yaw --from nan --to 0",
          out + "--frames 2 --seed 1 --head-morph"}) {
        const ToolRun r = runMeshSynth(dir, args);
        EXPECT_EQ(r.exitCode, 2) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_FALSE(r.signalled) << args;
        EXPECT_FALSE(std::filesystem::exists(dir.file("rec/poses.jsonl"))) << args;
    }
}

// Files the tool cannot write or read end it with status 1 and one line naming the file.
TEST(MeshSynthTool, FileFaultsExitOneNamingTheFile) {
    TempDir dir;
    // A plain file stands where the output directory should go, so the tool cannot create its
    // recording there.
    std::ofstream(dir.file("file")) << "x";
    std::ofstream(dir.file("bad.obj")) << "v 0 0 0\nf 1 2 3\n";
    // A closed tetrahedron that reads without fault, so that the run gets as far as the second,
    // missing mesh.
    std::ofstream(dir.file("good.obj")) << "v 0 0 0\nv 90 0 0\nv 0 90 0\nv 0 0 90\nf 1 2 3\nf 1 2 4\nf 1 3 4\nf 2 3 4\n";
    const std::string frames = " --frames 1 --seed 1";
    const std::pair<std::string, std::string> cases[] = {
        {"--out " + dir.file("file") + frames, dir.file("file")},
        {"--out " + dir.file("rec") + frames + " --head-mesh " + dir.file("missing.obj"), dir.file("missing.obj")},
        {"--out " + dir.file("rec") + frames + " --head-mesh " + dir.file("bad.obj"), dir.file("bad.obj") + ":2:"},
        {"--out " + dir.file("rec") + frames + " --head-mesh " + dir.file("good.obj") + " --head-mesh " + dir.file("missing.obj"),
         dir.file("missing.obj")},
    };
    for (const auto& [args, named] : cases) {
        const ToolRun r = runMeshSynth(dir, args);
        EXPECT_EQ(r.exitCode, 1) << args;
        EXPECT_THAT(r.err, HasSubstr(named)) << args;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args;
        EXPECT_FALSE(std::filesystem::exists(dir.file("rec/poses.jsonl"))) << args;
    }
}

// An OBJ head replaces the drawn heads and is rendered where the label says.
TEST(MeshSynthTool, RendersAGivenHeadMesh) {
    TempDir dir;
    std::ofstream obj(dir.file("box.obj"));
    // The bits of i choose the signs of x, y and z, giving a box of 140 x 220 x 180 mm about the
    // origin. For i = 5, binary 101, the corner is (70, -110, 90), which OBJ counts as vertex 6.
    for (int i = 0; i < 8; ++i) obj << "v " << (i & 1 ? 70 : -70) << " " << (i & 2 ? 110 : -110) << " " << (i & 4 ? 90 : -90) << "\n";
    obj << "f 1 2 4 3\nf 5 7 8 6\nf 1 5 6 2\nf 3 4 8 7\nf 1 3 7 5\nf 2 6 8 4\n";
    // The stream is still in scope when the tool starts, so it must be closed by hand or the tool
    // could find the file incomplete.
    obj.close();
    const ToolRun r = runMeshSynth(dir, "--out " + dir.file("rec") + " --frames 1 --seed 1 --clean --wall-rate 0 "
                                        "--pose 0,0,1000,0,0,0 --head-mesh " + dir.file("box.obj"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    cv::Mat depth;
    std::string error;
    ASSERT_TRUE(readDepthFrame(dir.file("rec/" + frameFileName(0)), 640, 480, depth, error)) << error;
    // The head centre is at 1000 mm and the front face 90 mm nearer, so it reads 910. The face is
    // square to the camera and depth is measured along z, not along the ray, so the pixel off the
    // centre below reads the same.
    EXPECT_EQ(depth.at<uint16_t>(240, 320), 910);  // the box's front face
    EXPECT_EQ(depth.at<uint16_t>(240 - 50, 320 + 30), 910);
}

// A recording the evaluator reads, the same bytes for the same seed.
TEST(MeshSynthTool, WritesARepeatableLabelledRecording) {
    TempDir dir;
    for (const char* name : {"a", "b"}) {
        const ToolRun r = runMeshSynth(dir, "--out " + dir.file(name) + " --frames 3 --seed 8 --people 2");
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    LabelledRecording recording;
    std::string error;
    // Reading "a" back first also proves that its files exist before their bytes are compared with
    // those of "b".
    ASSERT_TRUE(readLabelledRecording(dir.file("a"), recording, error)) << error;
    ASSERT_EQ(recording.frames.size(), 3u);
    for (const FrameLabels& l : recording.labels) EXPECT_EQ(l.heads.size(), 2u);
    EXPECT_EQ(bytesOf(dir.file("a/poses.jsonl")), bytesOf(dir.file("b/poses.jsonl")));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bytesOf(dir.file("a/" + frameFileName(i))), bytesOf(dir.file("b/" + frameFileName(i)))) << i;
}

TEST(MeshSynthTool, SweepsLabelTheSweptAngle) {
    TempDir dir;
    const ToolRun r = runMeshSynth(dir, "--out " + dir.file("rec") +
                                            " --frames 3 --seed 2 --sweep roll --from -30 --to 30 --pose 10,20,1500,5,0,0");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<FrameLabels> labels;
    std::string error;
    ASSERT_TRUE(readPoses(dir.file("rec"), labels, error)) << error;
    ASSERT_EQ(labels.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // Both ends of the sweep are included: three frames from -30 to 30 step by 60 / 2 = 30,
        // giving -30, 0 and 30. The sweep replaces the roll of the pose, while its pitch and
        // centre stay.
        EXPECT_EQ(labels[static_cast<size_t>(i)].heads[0].angles, (std::array<float, 3>{5, 0, -30.0f + 30.0f * i}));
        EXPECT_EQ(labels[static_cast<size_t>(i)].heads[0].centre, (std::array<float, 3>{10, 20, 1500}));
    }
}

}  // namespace
