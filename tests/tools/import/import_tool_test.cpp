// kestrune-import: export a recording's poses under a convention, import them back, and
// refuse inconsistent sets without writing anything.

#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/tool_run.h"
#include "common/recording.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using ::testing::HasSubstr;

// A fixed pattern from 500 to 3499, so no pixel is 0, the value of a missing depth. Pixel (0, 0)
// is 500, 601 and 702 for seeds 0, 1 and 2, so frames read back in the wrong order fail the exact
// comparison.
cv::Mat frameOf(int seed, int width = 640, int height = 480) {
    cv::Mat depth(height, width, CV_16UC1);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) depth.at<uint16_t>(r, c) = static_cast<uint16_t>(500 + (r * 7 + c * 3 + seed * 101) % 3000);
    return depth;
}

// Three frames: one head, two heads (one next to 90° yaw), none.
std::vector<FrameLabels> labelsOfTheSet() {
    std::vector<FrameLabels> labels(3);
    for (int i = 0; i < 3; ++i) labels[i].frame = i;
    labels[0].heads.push_back({{12.5f, -40.25f, 1100.0f}, {20.0f, -35.5f, 10.0f}});
    labels[1].heads.push_back({{-300.0f, 10.0f, 1500.75f}, {-10.0f, 89.99f, 30.0f}});
    labels[1].heads.push_back({{250.0f, 5.0f, 2000.0f}, {-60.0f, -74.0f, -39.5f}});
    return labels;
}

// Writes the set in the recording layout: camera, numbered depth frames and one pose line per
// frame, including the frame without heads. A failing ASSERT here returns from this helper, not
// from the test that called it.
void writeSet(const std::string& dir) {
    fs::create_directories(dir);
    std::string error, lines;
    ASSERT_TRUE(writeCameraInfo(dir, CameraInfo{}, error)) << error;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(writeDepthFrame(dir + "/" + frameFileName(i), frameOf(i), error)) << error;
    for (const FrameLabels& l : labelsOfTheSet()) lines += posesLine(l) + "\n";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // tool is started.
    std::ofstream(dir + "/poses.jsonl") << lines;
}

// Binary mode keeps the bytes as given, which the raw depth frames depend on.
void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class ImportTool : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so a test may damage the files in set_
    // without affecting the others.
    void SetUp() override { writeSet(set_ = dir_.file("set")); }
    ToolRun run(const std::string& args) const { return runTool("kestrune-import", args, dir_.file("")); }
    // Runs an import expected to fail: exit 1, one line naming `names`, nothing at --out.
    void expectRefused(const std::string& args, const std::string& names) const {
        // The output option is added here, so `args` must not contain one, and the caller must not
        // have created "out" beforehand or the existence check below fails.
        const ToolRun r = run(args + " --out " + dir_.file("out"));
        EXPECT_FALSE(r.signalled) << args;
        EXPECT_EQ(r.exitCode, 1) << args << "\n" << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_THAT(r.err, HasSubstr(names)) << args;
        EXPECT_FALSE(fs::exists(dir_.file("out"))) << args;
        // A refused import must also clean up its temporary output, whose name contains
        // ".out.partial".
        for (const auto& entry : fs::directory_iterator(dir_.file("")))
            EXPECT_EQ(entry.path().filename().string().find(".out.partial"), std::string::npos);
    }

    TempDir dir_;
    std::string set_;
};

// The same flags are given to the export and to the import, so the two conversions must cancel
// out.
struct Convention {
    const char* flags;
};

// The empty string runs the tool's defaults. Where both axes are given they use different letters,
// because parallel axes are refused.
const Convention conventions[] = {
    {""},
    {"--matrix-order column"},
    {"--rotation camera-to-head"},
    {"--face-axis +z --up-axis +y"},
    {"--face-axis +x --up-axis -z --units m"},
    {"--face-axis -y --up-axis +x --units cm --matrix-order column --rotation camera-to-head"},
    {"--face-axis +y --up-axis -x --rotation camera-to-head"},
    {"--face-axis -x --up-axis +z --matrix-order column"},
};

TEST_F(ImportTool, ExportThenImportGivesBackTheAnglesUnderEveryConvention) {
    for (const Convention& c : conventions)
        for (bool table : {true, false}) {
            // The poses travel either as one table file or as a directory of files, and both forms
            // must carry the same numbers.
            const std::string poses = table ? "--pose-table " + dir_.file("table.txt") : "--poses " + dir_.file("poses");
            // The combinations share one temporary directory. What the previous round left has to
            // go, above all "back", since the tool refuses an output that already exists.
            fs::remove_all(dir_.file("table.txt"));
            fs::remove_all(dir_.file("poses"));
            fs::remove_all(dir_.file("back"));
            ToolRun r = run(std::string("--export ") + set_ + " " + poses + " " + c.flags);
            ASSERT_EQ(r.exitCode, 0) << c.flags << "\n" << r.err;
            // Depth comes from the original set and poses from the export, so an error in either
            // conversion shows in the angles or centres below.
            r = run("--depth " + set_ + " " + poses + " " + c.flags + " --out " + dir_.file("back"));
            ASSERT_EQ(r.exitCode, 0) << c.flags << "\n" << r.err;

            LabelledRecording back;
            std::string error;
            ASSERT_TRUE(readLabelledRecording(dir_.file("back"), back, error)) << error;
            const std::vector<FrameLabels> expected = labelsOfTheSet();
            ASSERT_EQ(back.labels.size(), expected.size());
            for (size_t f = 0; f < expected.size(); ++f) {
                ASSERT_EQ(back.labels[f].heads.size(), expected[f].heads.size()) << c.flags;
                for (size_t h = 0; h < expected[f].heads.size(); ++h)
                    for (int k = 0; k < 3; ++k) {
                        // Angles are compared directly rather than as rotations. This holds even
                        // for the head at yaw 89.99, where pitch and roll are hard to separate.
                        EXPECT_NEAR(back.labels[f].heads[h].angles[k], expected[f].heads[h].angles[k], 1e-4)
                            << c.flags << " frame " << f << " head " << h;
                        EXPECT_NEAR(back.labels[f].heads[h].centre[k], expected[f].heads[h].centre[k], 1e-3)
                            << c.flags << " frame " << f << " head " << h;
                    }
            }
            for (int i = 0; i < 3; ++i) {
                cv::Mat depth;
                ASSERT_TRUE(readDepthFrame(back.frames[i], 640, 480, depth, error)) << error;
                // The comparison yields a mask that is non-zero where pixels differ, so a count of
                // 0 means the depth came through unchanged.
                EXPECT_EQ(cv::countNonZero(depth != frameOf(i)), 0);
            }
            EXPECT_NEAR(focalLengthOf(back.camera), focalLengthOf(CameraInfo{}), 1e-3);
        }
}

TEST_F(ImportTool, OtherSizesNeedResizeAndTheirIntrinsicsScale) {
    const std::string small = dir_.file("small");
    fs::create_directories(small);
    std::string error;
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(writeDepthFrame(small + "/d" + std::to_string(i) + ".png", frameOf(i, 320, 240), error));
    // A table row is the frame number, nine rotation numbers and the head centre; here the
    // identity at 1000 mm.
    write(dir_.file("t.txt"), "0 1 0 0 0 1 0 0 0 1 0 0 1000\n1 1 0 0 0 1 0 0 0 1 0 0 1000\n");
    const std::string args = "--depth " + small + " --pose-table " + dir_.file("t.txt") + " --width 320 --height 240 --fx 290 --fy 290";
    // The refusal is checked first, while "out" does not exist yet. The successful import below
    // then writes to that same path.
    expectRefused(args, small + ": frames of 320x240, 640x480 needed (--resize scales them)");
    const ToolRun r = run(args + " --resize --out " + dir_.file("out"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    LabelledRecording out;
    ASSERT_TRUE(readLabelledRecording(dir_.file("out"), out, error)) << error;
    // Scaling 320 pixels to 640 doubles the focal length: 290 becomes 580.
    EXPECT_NEAR(focalLengthOf(out.camera), 580.0f, 1e-3);
    cv::Mat depth;
    ASSERT_TRUE(readDepthFrame(out.frames[1], 640, 480, depth, error)) << error;
    const cv::Mat source = frameOf(1, 320, 240);
    // Row 101 and column 201 halve to 50 and 100, rounding down. The source holds 500 + 350 + 300
    // + 101 = 1251 there, and blending with neighbours would give another value.
    EXPECT_EQ(depth.at<uint16_t>(101, 201), source.at<uint16_t>(50, 100));  // nearest pixel, no blend
}

TEST_F(ImportTool, RawFramesInTenthsOfAMillimetre) {
    const std::string raw = dir_.file("raw");
    fs::create_directories(raw);
    std::string bytes;
    // Low byte first: 0x2710. The loop makes 640 * 480 * 2 = 614400 bytes, the exact size of one
    // 16-bit frame.
    for (int i = 0; i < 640 * 480; ++i) bytes += std::string{'\x10', '\x27'};  // 10000
    write(raw + "/depth_0.raw", bytes);
    write(dir_.file("t.txt"), "0 1 0 0 0 1 0 0 0 1 0 0 1\n");
    // The two units are independent: 10000 * 0.1 gives 1000 mm of depth, while metres apply to the
    // pose, whose centre at 1 also becomes 1000 mm.
    const ToolRun r = run("--depth " + raw + " --raw --depth-unit 0.1 --units m --pose-table " + dir_.file("t.txt") +
                          " --out " + dir_.file("out"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    LabelledRecording out;
    std::string error;
    ASSERT_TRUE(readLabelledRecording(dir_.file("out"), out, error)) << error;
    cv::Mat depth;
    ASSERT_TRUE(readDepthFrame(out.frames[0], 640, 480, depth, error));
    EXPECT_EQ(depth.at<uint16_t>(10, 10), 1000);
    EXPECT_EQ(out.labels[0].heads[0].centre[2], 1000.0f);
}

TEST_F(ImportTool, InconsistentSetsAreRefusedAndNothingIsWritten) {
    const std::string table = dir_.file("t.txt");
    const std::string identity = "1 0 0 0 1 0 0 0 1 0 0 1000";
    const std::string args = "--depth " + set_ + " --pose-table " + table;
    // Frame 1 has a first row of length 1.01, so its square is off by 0.0201. Frame 2 is a bare
    // number, meaning no heads, which keeps the rest of the table valid.
    write(table, "0 " + identity + "\n1 1.01 0 0 0 1 0 0 0 1 0 0 1000\n2\n");
    expectRefused(args, table + " frame 1 head 0: the rotation is not orthonormal");
    // Negating one diagonal entry leaves the rows perpendicular and of length 1, so the
    // determinant of -1 is what gives the reflection away.
    write(table, "0 " + identity + "\n1 -1 0 0 0 1 0 0 0 1 0 0 1000\n2\n");
    expectRefused(args, table + " frame 1 head 0: the rotation is a reflection");
    // Depth frame 1 has no row. A frame without heads must still be listed, so that it can be told
    // from a forgotten one.
    write(table, "0 " + identity + "\n2\n");
    expectRefused(args, table + ": missing frame 1 (");
    write(table, "0 " + identity + "\n1\n2\n3 " + identity + "\n");
    expectRefused(args, table + ": poses for frame 3, which has no depth file");
    // A valid table again, so that the next three refusals can come from the flags alone.
    write(table, "0 " + identity + "\n1\n2\n");
    // The centre of a 640-pixel row is 320, so 300 is 20 pixels off.
    expectRefused(args + " --cx 300", "the principal point is more than a pixel from the image centre");
    expectRefused(args + " --fx 500 --fy 600", "the focal lengths in x and y differ");
    expectRefused(args + " --face-axis +z --up-axis -z", "must be perpendicular");
    // Frames 0, 1, 2 and 4 leave a gap at 3. The copy is removed afterwards, or the gap could hide
    // the unreadable image tested next.
    fs::copy_file(set_ + "/frame_000001.png", set_ + "/frame_000004.png");
    expectRefused(args, set_ + ": missing frame 3");
    fs::remove(set_ + "/frame_000004.png");
    write(set_ + "/frame_000001.png", "not a png");
    expectRefused(args, set_ + "/frame_000001.png: not a readable PNG image");
    expectRefused("--depth " + set_ + " --poses " + dir_.file("absent"), dir_.file("absent") + ": no such directory");
}

TEST_F(ImportTool, AnExistingOutputIsLeftAlone) {
    fs::create_directories(dir_.file("out"));
    write(dir_.file("out/keep.txt"), "mine");
    // Three frames without heads make a valid table, so the existing directory is the one reason
    // to refuse. expectRefused does not fit here because it requires "out" to be absent.
    write(dir_.file("t.txt"), "0\n1\n2\n");
    const ToolRun r = run("--depth " + set_ + " --pose-table " + dir_.file("t.txt") + " --out " + dir_.file("out"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr(dir_.file("out") + ": already exists"));
    EXPECT_EQ(fs::file_size(dir_.file("out/keep.txt")), 4u);
}

TEST_F(ImportTool, UsageErrorsExitTwo) {
    // Exit 2 is for a wrong command line and 1 for unusable data. Paths such as d, p and t are not
    // created here, so these calls must be rejected on their arguments.
    const std::vector<std::string> usages = {"", "--depth " + set_ + " --out x", "--depth " + set_ + " --poses p",
                                             "--export " + set_, "--export " + set_ + " --poses p --out x",
                                             "--depth d --poses p --out x --face-axis w",
                                             "--depth d --poses p --out x --units ft",
                                             "--depth d --poses p --pose-table t --out x"};
    for (const std::string& args : usages) {
        const ToolRun r = run(args);
        EXPECT_EQ(r.exitCode, 2) << args;
    }
}

}  // namespace
