/*
 * Runs kestrune-refine as a command and checks its summary, the tree file it writes and its exit
 * codes. The fixture first writes a one-leaf forest and a two-frame recording, then runs
 * kestrune-estimate on them to learn where heads are found. Tests that need labels place them at
 * those centres with angles of their choice, so the refitted leaf can be worked out by hand. The
 * estimator must therefore run before any labels are written, and both tools have to get the same
 * forest options.
 */
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/procedural_scene.h"
#include "common/recording.h"
#include "forest/tree_files.h"
#include "support/tool_run.h"

namespace {

using ::testing::HasSubstr;
using nlohmann::json;

ToolRun runRefine(const TempDir& dir, const std::string& args) { return runTool("kestrune-refine", args, dir.file("")); }

// A forest of one leaf (offset 5, 6, 7 mm; angles 1, 2, 3) and two frames with one person.
// Each frame's label sits where the estimator finds its first head, so each frame gives one
// head whose votes all come from that leaf: refitting it without regularisation gives the
// labels' mean.
class RefineToolRun : public testing::Test {
protected:
    void SetUp() override {
        // The forest is named by a path prefix, to which a three-digit tree number and ".data" are
        // added: "tree" with --trees 1 means this one file.
        writeBytes(dir_.file("tree000.data"),
                   treeFileBytes(singleLeafTree(makeLeaf(1.0f, {5, 6, 7, 1, 2, 3}, 40.0f), 40)));
        recording_ = dir_.file("rec");
        std::filesystem::create_directories(recording_);
        std::string error;
        ASSERT_TRUE(writeCameraInfo(recording_, CameraInfo{}, error)) << error;
        for (int i = 0; i < 2; ++i) {
            SceneSetup scene;
            scene.people.push_back({-100.0f + 200.0f * i, 0.0f, 1300.0f});
            ASSERT_TRUE(writeDepthFrame(recording_ + "/" + frameFileName(i), renderDepthFrame(scene), error)) << error;
        }
        const ToolRun found = runTool("kestrune-estimate", forest() + recording_, dir_.file(""));
        ASSERT_EQ(found.exitCode, 0) << found.err;
        std::istringstream lines(found.out);
        for (std::string line; std::getline(lines, line);) {
            const json heads = json::parse(line)["heads"];
            // Has to come before heads[0], since indexing an empty constant JSON array is
            // undefined.
            ASSERT_FALSE(heads.empty()) << line;
            centres_.push_back(heads[0]["centre"].get<std::array<float, 3>>());
        }
        // writeLabels reads centres_[0] and centres_[1] without a check of its own.
        ASSERT_EQ(centres_.size(), 2u);
    }

    std::string forest(const std::string& prefix = "tree") const {
        return "--forest " + dir_.file(prefix) + " --trees 1 --stride 8 --max-distance 2500 --head-threshold 20 ";
    }

    // Labels of both frames; frame 0 also has a head `farHead` mm away from the one found.
    void writeLabels(const std::array<std::array<float, 3>, 2>& angles, float farHead = 0.0f) const {
        std::ofstream out(recording_ + "/poses.jsonl");
        for (int i = 0; i < 2; ++i) {
            FrameLabels labels;
            labels.frame = i;
            labels.heads.push_back({centres_[static_cast<size_t>(i)], angles[static_cast<size_t>(i)]});
            // The extra head is displaced along x only. Its angles of 80 lie far from the other
            // labels, so it would visibly shift the fit if it were used.
            if (i == 0 && farHead > 0) {
                std::array<float, 3> far = centres_[0];
                far[0] += farHead;
                labels.heads.push_back({far, {80, 80, 80}});
            }
            out << posesLine(labels) << "\n";
        }
    }

    TempDir dir_;
    std::string recording_;
    std::vector<std::array<float, 3>> centres_;
};

TEST_F(RefineToolRun, RefitsTheVotingLeafToTheLabelsAndKeepsTheRest) {
    // The far label must be ignored: the summary counts 2 heads, not 3. Had it taken part, the
    // first angle would become (10 + 30 + 80) / 3 = 40 instead of 20.
    writeLabels({{{10, -20, 30}, {30, 0, -10}}}, 1500.0f);
    const ToolRun r = runRefine(dir_, forest() + "--regularization 0 --out " + dir_.file("refined ") +
                                                           recording_);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json summary = json::parse(r.out);
    EXPECT_EQ(summary["heads"], 2);
    EXPECT_GT(summary["rms_angle_error_before_deg"].get<double>(), 10.0);
    // The mean of the labels is (20, -10, 10). Each label is off by 10, 10 and 20, so its squares
    // sum to 600; over three angles that is 200, with a root of about 14.14. The original angles
    // (1, 2, 3) give about 19.6.
    EXPECT_NEAR(summary["rms_angle_error_after_deg"].get<double>(), std::sqrt(600.0 / 3.0), 1e-3)
        << "the one leaf can only take the mean of the two labels";

    RegressionTree original, refined;
    ASSERT_TRUE(loadTree(dir_.file("tree000.data").c_str(), original));
    ASSERT_TRUE(loadTree(dir_.file("refined000.data").c_str(), refined));
    ASSERT_EQ(refined.leaves.size(), 1u);
    const TreeLeaf& leaf = refined.leaves[0];
    EXPECT_EQ(leaf.foregroundProbability, 1.0f);
    EXPECT_EQ(leaf.variance, 40.0f);
    // The offset 5, 6, 7 stays as it was; only the last three values, the angles, are refitted.
    const float expected[6] = {5, 6, 7, 20, -10, 10};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(leaf.mean.at<float>(k), expected[k], 1e-3f) << k;
    EXPECT_EQ(refined.depth, original.depth);
    EXPECT_EQ(refined.patchWidth, original.patchWidth);
}

TEST_F(RefineToolRun, RecordingsWithoutAFoundLabelledHeadAreRefused) {
    // Valid labels are in place, so the two runs below can fail only because of the absent
    // recording or the absent forest.
    writeLabels({{{10, -20, 30}, {30, 0, -10}}});
    const std::string out = "--out " + dir_.file("refined ");
    for (const std::string& args : {forest() + out + dir_.file("absent"), forest("none") + out + recording_}) {
        const ToolRun r = runRefine(dir_, args);
        EXPECT_EQ(r.exitCode, 1) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_THAT(r.err, HasSubstr("kestrune-refine: ")) << args;
    }
    // Both frames have their line but neither has a head, so the labels can be read and there is
    // still nothing to fit.
    std::ofstream(recording_ + "/poses.jsonl") << "{\"frame\":0,\"heads\":[]}\n{\"frame\":1,\"heads\":[]}\n";
    const ToolRun r = runRefine(dir_, forest() + out + recording_);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("no labelled head was found"));
    // All three failing runs were given this output prefix, so none of them may have left a tree
    // behind.
    EXPECT_FALSE(std::filesystem::exists(dir_.file("refined000.data")));
}

TEST(RefineTool, UsageErrorsExitTwo) {
    TempDir dir;
    // After the empty case, these lack an output, a forest and a recording in turn; the rest pass
    // negative values. Zero is a valid regularization, as the refit test above uses it.
    for (const char* args : {"", "--forest p --trees 1 rec", "--out o rec", "--forest p --trees 1 --out o",
                             "--forest p --trees 1 --out o --regularization -1 rec",
                             "--forest p --trees 1 --out o --robust-scale -1 rec",
                             "--forest p --trees 1 --out o --reweight-rounds -2 rec"}) {
        const ToolRun r = runRefine(dir, args);
        EXPECT_EQ(r.exitCode, 2) << args;
        EXPECT_EQ(r.out, "") << args;
    }
}

}  // namespace
