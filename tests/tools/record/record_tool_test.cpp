// kestrune-record through OpenNI's recorder, and .oni inputs of kestrune-estimate and
// kestrune-eval, inside a private OpenNI registration.

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "acquisition/oni_recording.h"
#include "acquisition/oni_fixtures.h"
#include "acquisition/openni_sandbox.h"
#include "support/tool_run.h"
#include "common/procedural_scene.h"
#include "common/random_forest.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using nlohmann::json;

// Gives each test its own temporary directory and, in recording_, a three-frame recording written
// as a directory. Members are built in declaration order and destroyed in reverse, so sandbox_ is
// in place before dir_ exists and outlives it.
class RecordTool : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) frames_.push_back(patternFrame(20 + i, 400, 4000));
        recording_ = dir_.file("recording");
        CameraInfo camera;
        // These differ from the fallback 120 and 0.1042 that the tool gives a file without
        // constants, so a test that reads back 121 and 0.1039 knows that they came from this
        // recording.
        camera.zpd = 121;
        camera.zpps = 0.1039;
        writeRecording(recording_, frames_, camera);
    }
    ToolRun run(const std::string& tool, const std::string& args) const { return runTool(tool, args, dir_.file("")); }
    // Searches the top level of the temporary directory only, since directory_iterator does not
    // descend. Any file name containing `name` followed by ".partial" fails the check, whatever
    // comes before or after it.
    void expectNothingBeside(const std::string& name) const {
        for (const auto& entry : fs::directory_iterator(dir_.file("")))
            EXPECT_EQ(entry.path().filename().string().find(name + ".partial"), std::string::npos) << entry.path();
    }

    OpenNISandbox sandbox_;
    TempDir dir_;
    std::vector<cv::Mat> frames_;
    std::string recording_;
};

TEST_F(RecordTool, RecordsThirtyFramesFromTheVirtualCamera) {
    OpenNISandbox::useDepthSource(recording_);
    const ToolRun r = run("kestrune-record", "--out " + dir_.file("live.oni") + " --frames 30");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    OpenNISandbox::clearDepthSource();

    OniFrameReader reader;
    std::string error;
    ASSERT_TRUE(reader.open(dir_.file("live.oni"), error)) << error;
    // Thirty frames are asked of a three-frame source, so source frames must repeat. The loop
    // below therefore compares each recorded frame with all three instead of pairing them by
    // index.
    EXPECT_EQ(reader.summary().frames, 30u);
    cv::Mat depth;
    int matched = 0;
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(reader.next(depth, error)) << error;
        ASSERT_EQ(depth.size(), cv::Size(640, 480));
        // Adds 1 when no pixel differs. The total of 30 also relies on the three source frames
        // being distinct: if two were equal, one recorded frame would count twice.
        for (const cv::Mat& frame : frames_) matched += cv::countNonZero(depth != frame) == 0;
    }
    EXPECT_EQ(matched, 30);  // every recorded frame is one of the recording's, whole
}

TEST_F(RecordTool, ConvertsARecordingToOniAndBackExactly) {
    // The kind of output follows from the --out path: a name ending in .oni gives a single file,
    // while "back" gives a directory of frames with its camera constants.
    ToolRun r = run("kestrune-record", "--from " + recording_ + " --out " + dir_.file("session.oni"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = run("kestrune-record", "--from " + dir_.file("session.oni") + " --out " + dir_.file("back"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> back;
    std::string error;
    ASSERT_TRUE(listFrames(dir_.file("back"), back, error)) << error;
    // Must stop the test on a mismatch, because the loop below indexes frames_ with positions
    // taken from `back`.
    ASSERT_EQ(back.size(), frames_.size());
    for (size_t i = 0; i < back.size(); ++i) {
        cv::Mat depth;
        ASSERT_TRUE(readDepthFrame(back[i], 640, 480, depth, error)) << error;
        EXPECT_EQ(cv::countNonZero(depth != frames_[i]), 0) << back[i];
    }
    CameraInfo camera;
    ASSERT_TRUE(readCameraInfo(dir_.file("back"), camera, error)) << error;
    // Compared exactly, without a tolerance: the constants have to survive both conversions
    // unrounded.
    EXPECT_EQ(camera.zpd, 121u);
    EXPECT_EQ(camera.zpps, 0.1039);

    // A file without the constants gets the Kinect's, and says so.
    writeBytes(dir_.file("plain.oni"), withoutCameraConstants(fileBytes(dir_.file("session.oni"))));
    r = run("kestrune-record", "--from " + dir_.file("plain.oni") + " --out " + dir_.file("plain"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The whole of stderr is compared, so this notice must be the only output there. The earlier
    // conversion, whose file had its constants, had to leave stderr empty.
    EXPECT_EQ(r.err, "kestrune-record: " + dir_.file("plain.oni") +
                         " has no ZPD and ZPPS: camera.json gets the Kinect's 120 and 0.1042\n");
    ASSERT_TRUE(readCameraInfo(dir_.file("plain"), camera, error)) << error;
    // `camera` still held 121 and 0.1039 from the earlier read, so these values can only come from
    // the new camera.json.
    EXPECT_EQ(camera.zpd, 120u);
    EXPECT_EQ(camera.zpps, 0.1042);
}

TEST_F(RecordTool, FailuresExitOneAndWriteNothing) {
    writeBytes(dir_.file("damaged.oni"), "not a recording");
    writeBytes(dir_.file("taken.oni"), "mine");
    // Each case pairs arguments with text that the error must contain. The first relies on no
    // depth source having been set in this test. "taken.oni" exists beforehand, to show that an
    // existing output is refused and not overwritten.
    const std::pair<std::string, std::string> cases[] = {
        {"--out " + dir_.file("none.oni") + " --frames 3", "OpenNI offers no depth camera"},
        {"--from " + dir_.file("damaged.oni") + " --out " + dir_.file("back"), dir_.file("damaged.oni") + ": "},
        {"--from " + dir_.file("absent") + " --out " + dir_.file("new.oni"), dir_.file("absent")},
        {"--from " + recording_ + " --out " + dir_.file("taken.oni"), dir_.file("taken.oni") + ": already exists"},
        {"--from " + recording_ + " --out " + dir_.file("out.png"), "must be an .oni file"},
        {"--out " + dir_.file("live.png") + " --frames 3", "must be an .oni file"},
    };
    for (const auto& [args, message] : cases) {
        const ToolRun r = run("kestrune-record", args);
        EXPECT_FALSE(r.signalled) << args;
        EXPECT_EQ(r.exitCode, 1) << args;
        // Exactly one newline means that a failure is reported as a single line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_THAT(r.err, HasSubstr(message)) << args;
    }
    // Only outputs that did not exist before the runs are listed; taken.oni is checked by its
    // content instead. stem() drops the extension, so for "none.oni" the search is for
    // "none.partial".
    for (const char* name : {"none.oni", "back", "new.oni", "out.png", "live.png"}) {
        EXPECT_FALSE(fs::exists(dir_.file(name))) << name;
        expectNothingBeside(fs::path(name).stem().string());
    }
    EXPECT_EQ(fileBytes(dir_.file("taken.oni")), "mine");
}

TEST_F(RecordTool, UsageErrorsExitTwo) {
    // In order: no arguments, a live recording without a length, a length of zero, two lengths at
    // once, a length given for a conversion, and no output. These exit with 2, unlike the run-time
    // failures above, which exit with 1.
    for (const std::string args : {"", "--out x.oni", "--out x.oni --frames 0", "--out x.oni --frames 3 --seconds 1",
                                   "--from d --out x.oni --frames 3", "--frames 3"}) {
        const ToolRun r = run("kestrune-record", args);
        EXPECT_EQ(r.exitCode, 2) << args;
    }
}

// A forest of three random trees and a recording of people, as a directory and as .oni.
class OniInputs : public RecordTool {
protected:
    // Replaces the base SetUp without calling it, so frames_ stays empty here and recording_ names
    // the "people" directory instead.
    void SetUp() override {
        const RandomTreeShape shape = smallTreeShape(7, 30.0f);
        std::string error;
        ASSERT_TRUE(writeRandomForest(dir_.file("tree"), 3, 5, shape, error)) << error;
        recording_ = dir_.file("people");
        std::vector<cv::Mat> frames;
        std::string poses;
        for (int i = 0; i < 3; ++i) {
            SceneSetup scene;
            // The person moves right and back from frame to frame: x is -150, 0 and 150 while z is
            // 1200, 1300 and 1400. Distinct frames let a comparison by index notice a swapped
            // order.
            scene.people.push_back({-150.0f + 150.0f * i, 20.0f, 1200.0f + 100.0f * i});
            frames.push_back(renderDepthFrame(scene));
            FrameLabels labels;
            labels.frame = i;
            labels.heads.push_back({{scene.people[0].x, scene.people[0].y, scene.people[0].z}, {0, 0, 0}});
            poses += posesLine(labels) + "\n";
        }
        writeRecording(recording_, frames);
        // An ofstream creates no directories, so this has to follow writeRecording. The temporary
        // stream is closed at the end of the statement, before any tool reads the file.
        std::ofstream(recording_ + "/poses.jsonl") << poses;
        // The .oni file gets a directory of its own so that no poses.jsonl lies beside it at
        // first; the evaluation test depends on that.
        fs::create_directories(dir_.file("oni"));
        oni_ = dir_.file("oni/people.oni");
        writeOniFile(recording_, oni_);
    }
    // Expects one JSON value per line. json::parse throws on a malformed line, which fails the
    // calling test.
    static std::vector<json> lines(const std::string& text) {
        std::vector<json> parsed;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) parsed.push_back(json::parse(line));
        return parsed;
    }
    std::string forest() const {
        // The trailing space lets callers append an input path or further options directly.
        return "--forest " + dir_.file("tree") + " --trees 3 --stride 4 --max-distance 2500 --head-threshold 20 ";
    }
    std::string oni_;
};

TEST_F(OniInputs, EstimateGivesTheSameHeadsFrameForFrame) {
    const ToolRun png = run("kestrune-estimate", forest() + recording_);
    const ToolRun oni = run("kestrune-estimate", forest() + oni_);
    ASSERT_EQ(png.exitCode, 0) << png.err;
    ASSERT_EQ(oni.exitCode, 0) << oni.err;
    EXPECT_THAT(oni.err, Not(HasSubstr("ZPD")));  // the recording carries its constants
    const std::vector<json> a = lines(png.out), b = lines(oni.out);
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    for (size_t i = 0; i < a.size(); ++i) {
        // Frames of an .oni file are named by the file's path, "#" and an index from 0, so the
        // third is "people.oni#2" after its directory.
        EXPECT_EQ(b[i]["frame"], oni_ + "#" + std::to_string(i));
        EXPECT_EQ(a[i]["votes"], b[i]["votes"]) << "frame " << i;
        EXPECT_EQ(a[i]["heads"], b[i]["heads"]) << "frame " << i;
    }
    // Without this the comparisons would also hold for two runs that found nothing at all.
    EXPECT_GT(a[0]["votes"].get<int>(), 0);
}

TEST_F(OniInputs, EvalTakesTheLabelsBesideTheFileOrNamed) {
    const ToolRun missing = run("kestrune-eval", forest() + oni_);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_THAT(missing.err, HasSubstr(dir_.file("oni/poses.jsonl") + ": cannot open"));

    // Labels a little off the estimates, so that every estimated head is found with errors.
    const ToolRun estimated = run("kestrune-estimate", forest() + recording_);
    ASSERT_EQ(estimated.exitCode, 0) << estimated.err;
    std::string poses;
    size_t heads = 0;
    int frame = 0;
    for (const json& line : lines(estimated.out)) {
        FrameLabels labels;
        labels.frame = frame++;
        for (const json& head : line["heads"]) {
            LabelledHead h;
            for (int k = 0; k < 3; ++k) {
                // Shifting each coordinate by 10 puts a label about 17.3 from its estimate (the
                // root of 3 x 100), and each angle is off by 5.
                h.centre[k] = head["centre"][k].get<float>() + 10.0f;
                h.angles[k] = head["angles"][k].get<float>() + 5.0f;
            }
            labels.heads.push_back(h);
            ++heads;
        }
        // A frame without heads still gets its line, because the evaluation wants as many lines as
        // there are frames.
        poses += posesLine(labels) + "\n";
    }
    ASSERT_GT(heads, 0u);
    // Opening the stream truncates the file, so these labels replace the ones from SetUp.
    std::ofstream(recording_ + "/poses.jsonl") << poses;

    const ToolRun png = run("kestrune-eval", forest() + recording_);
    // Has to run before the copy below: with no poses.jsonl beside the .oni file yet, success
    // shows that --poses was used.
    const ToolRun named = run("kestrune-eval", forest() + "--poses " + recording_ + "/poses.jsonl " + oni_);
    fs::copy_file(recording_ + "/poses.jsonl", dir_.file("oni/poses.jsonl"));
    const ToolRun beside = run("kestrune-eval", forest() + oni_);
    ASSERT_EQ(png.exitCode, 0) << png.err;
    ASSERT_EQ(named.exitCode, 0) << named.err;
    ASSERT_EQ(beside.exitCode, 0) << beside.err;
    json a = json::parse(png.out), b = json::parse(named.out), c = json::parse(beside.out);
    // Timing varies from run to run, so it is removed before the summaries are compared whole.
    for (json* summary : {&a, &b, &c}) summary->erase("fps"), summary->erase("ms_per_frame");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_EQ(a["frames"], 3);
    // Every label was derived from an estimated head, so all of them must be found again.
    EXPECT_EQ(a["found"], heads);

    // Overwrites the copied labels with a single line, which is too few for the three frames.
    std::ofstream(dir_.file("oni/poses.jsonl")) << "{\"frame\":0,\"heads\":[]}\n";
    const ToolRun short_ = run("kestrune-eval", forest() + oni_);
    EXPECT_EQ(short_.exitCode, 1);
    EXPECT_THAT(short_.err, HasSubstr("1 lines for 3 frames of " + oni_));
}

}  // namespace
