/*
 * Runs kestrune-estimate as a separate process and judges it by its exit code, the JSON lines on
 * its standard output and the messages on its standard error. The fixture writes a small random
 * forest and a two-frame recording into a directory of the test's own. The failure tests then hand
 * the tool one bad input at a time, while the result tests repeat the work through the library, or
 * run the tool again with other flags, and compare the JSON.
 */
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "acquisition/point_cloud.h"
#include "common/procedural_scene.h"
#include "common/random_forest.h"
#include "common/recording.h"
#include "core/tracker_params.h"
#include "estimation/pose_estimator.h"
#include "forest/tree_files.h"
#include "service/head_detections.h"
#include "service/publication_math.h"
#include "support/tool_run.h"
#include "tracking/head_tracker.h"

namespace {

using ::testing::HasSubstr;
using nlohmann::json;

ToolRun runEstimate(const TempDir& dir, const std::string& args) { return runTool("kestrune-estimate", args, dir.file("")); }

size_t lineCount(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

TEST(EstimateTool, HelpExitsZero) {
    TempDir dir;
    ToolRun r = runEstimate(dir, "--help");
    EXPECT_EQ(r.exitCode, 0);
    for (const char* flag : {"--config", "--forest", "--trees", "--stride", "--max-variance", "--cluster-ratio",
                             "--refine-ratio", "--max-distance", "--head-threshold", "--zpd", "--zpps", "--threads"})
        EXPECT_THAT(r.out, HasSubstr(flag));
}

TEST(EstimateTool, UsageErrorsExitTwo) {
    TempDir dir;
    // The test creates none of the files named here, so the arguments alone must lead to exit code
    // 2; well-formed arguments with unusable inputs give 1 in the tests below.
    for (const char* args : {"", "frame.png", "--forest p frame.png", "--trees 3 frame.png",
                             "--config c.cfg --forest p --trees 2 frame.png", "--forest p --trees 2",
                             "--forest p --trees x frame.png", "--bogus 1 frame.png", "--forest p --trees 2 --threads -1 f.png"}) {
        ToolRun r = runEstimate(dir, args);
        EXPECT_EQ(r.exitCode, 2) << args;
        EXPECT_EQ(r.out, "") << args;
    }
}

// A forest of three random trees and a recording of two frames with one person each.
class EstimateToolRun : public testing::Test {
protected:
    // A failed assertion here makes gtest skip the test body, so the tests can rely on the files
    // tree000.data to tree002.data and on both frames.
    void SetUp() override {
        const RandomTreeShape shape = smallTreeShape(7, 30.0f);
        std::string error;
        ASSERT_TRUE(writeRandomForest(dir_.file("tree"), 3, 5, shape, error)) << error;
        recording_ = dir_.file("rec");
        std::filesystem::create_directories(recording_);
        CameraInfo camera;
        ASSERT_TRUE(writeCameraInfo(recording_, camera, error)) << error;
        for (int i = 0; i < 2; ++i) {
            SceneSetup scene;
            // The person stands at x = -100 in frame 0 and at x = 100 in frame 1, so the two
            // frames differ and a mixed-up order would show.
            scene.people.push_back({-100.0f + 200.0f * i, 0.0f, 1300.0f});
            ASSERT_TRUE(writeDepthFrame(recording_ + "/" + frameFileName(i), renderDepthFrame(scene), error)) << error;
        }
    }

    // Gtest builds a new fixture object for every test, so each test gets its own directory and
    // may overwrite the forest.
    TempDir dir_;
    std::string recording_;
};

TEST_F(EstimateToolRun, MissingForestIsOneLineAndExitOne) {
    ToolRun r = runEstimate(dir_, "--forest " + dir_.file("none") + " --trees 2 " + recording_);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(lineCount(r.err), 1u) << r.err;
    EXPECT_THAT(r.err, HasSubstr(dir_.file("none") + "000.data"));
}

TEST_F(EstimateToolRun, MalformedTreeExitsOneWithoutASignal) {
    std::vector<char> bytes = treeFileBytes(singleLeafTree(makeLeaf(1.0f, {}, 0.0f), 40));
    setInt(bytes, nodeFieldOffset(0, 0), 5);  // leaf 5 of 1
    // SetUp() has written three good trees; only the middle one is replaced, so tree000.data is
    // still good when the tool meets the bad index.
    writeBytes(dir_.file("tree001.data"), bytes);
    ToolRun r = runEstimate(dir_, "--forest " + dir_.file("tree") + " --trees 3 " + recording_);
    EXPECT_FALSE(r.signalled);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr(dir_.file("tree001.data") + ": node 0: leaf index 5"));
    // The progress line is expected for the refused file too.
    EXPECT_THAT(r.err, HasSubstr("Load Tree (BIN) " + dir_.file("tree001.data") + "  done "));
}

TEST_F(EstimateToolRun, BadInputsExitOne) {
    const std::string forest = "--forest " + dir_.file("tree") + " --trees 3 ";
    writeBytes(dir_.file("broken.png"), {'n', 'o', 't'});
    cv::Mat small(10, 10, CV_16UC1, cv::Scalar(1000));
    std::string error;
    ASSERT_TRUE(writeDepthFrame(dir_.file("small.png"), small, error));
    // In order: bytes that are no PNG, a proper PNG of 10 x 10 instead of 640 x 480, a missing
    // frame, a missing configuration file, and the scratch directory itself, which is no recording
    // because the camera file and frames lie in its rec subdirectory.
    for (std::string args : {forest + dir_.file("broken.png"), forest + dir_.file("small.png"),
                             forest + dir_.file("absent.png"), "--config " + dir_.file("absent.cfg") + " " + recording_,
                             forest + dir_.file("")}) {
        ToolRun r = runEstimate(dir_, args);
        EXPECT_EQ(r.exitCode, 1) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_FALSE(r.err.empty());
    }
}

TEST_F(EstimateToolRun, PrintsWhatTheTrackerWouldPublish) {
    // The stride, range, threshold and thread count must agree with the values given to the
    // library below, or the comparison is between different settings.
    const std::string args = "--forest " + dir_.file("tree") + " --trees 3 --stride 4 --max-distance 2500 "
                             "--head-threshold 20 --threads 1 ";
    // A recording and then a single frame of it: the tool should print frame 0, frame 1 and frame
    // 1 again, the three paths of the loop below.
    ToolRun r = runEstimate(dir_, args + recording_ + " " + recording_ + "/" + frameFileName(1));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("Load Tree (BIN) " + dir_.file("tree000.data") + "  done "));

    // The same frames through the library directly.
    PoseEstimator estimator;
    std::ostringstream progress;
    ASSERT_TRUE(estimator.loadForest(dir_.file("tree").c_str(), 3, progress));
    EstimatorSettings s;
    s.stride = 4;
    s.headThreshold = 20;
    s.threads = 1;

    std::istringstream lines(r.out);
    std::string line;
    size_t frames = 0, heads = 0;
    for (std::string path : {recording_ + "/" + frameFileName(0), recording_ + "/" + frameFileName(1),
                             recording_ + "/" + frameFileName(1)}) {
        ASSERT_TRUE(std::getline(lines, line));
        const json j = json::parse(line);
        EXPECT_EQ(j["frame"], path);
        cv::Mat depth, cloud;
        std::string error;
        ASSERT_TRUE(readDepthFrame(path, 640, 480, depth, error));
        shapePointCloud(cloud);
        // One focal length is used for all three lines, so the tool has to arrive at the same one
        // for the recording and for the lone frame, though no --zpd or --zpps is passed. The 2500
        // is the --max-distance above.
        projectDepthMap(depth.ptr<uint16_t>(), 640, focalLengthFrom(120, 0.1042 * 2.0), 2500, cloud);
        std::vector<Vote> votes;
        std::vector<HeadPose> means;
        std::vector<VoteCluster> clusters;
        estimator.estimateInto(cloud, s, 1.0f, votes, means, clusters);
        EXPECT_EQ(j["votes"], votes.size());
        ASSERT_EQ(j["heads"].size(), means.size());
        for (size_t k = 0; k < means.size(); ++k) {
            const json& h = j["heads"][k];
            std::array<double, 3> unit{};
            ASSERT_TRUE(unitDirection({means[k][0], means[k][1], means[k][2]}, directionPoint(means[k]), unit));
            for (int i = 0; i < 3; ++i) {
                // The comparison is exact, so the JSON must carry enough digits for each number to
                // read back as the same float or double.
                EXPECT_EQ(h["centre"][i].get<float>(), means[k][i]);
                EXPECT_EQ(h["angles"][i].get<float>(), means[k][3 + i]);
                EXPECT_EQ(h["direction"][i].get<double>(), unit[i]);
            }
            EXPECT_EQ(h["votes"], clusters[k].size());
        }
        EXPECT_GE(j["ms"].get<double>(), 0.0);
        ++frames;
        heads += means.size();
    }
    EXPECT_FALSE(std::getline(lines, line));
    EXPECT_EQ(frames, 3u);
    // Without a head in some frame, the loop over the heads would have checked nothing.
    EXPECT_GT(heads, 0u);
}

// --track: the fields of a tracker fed the same heads at the recording's frame times, the
// existing fields unchanged, and a fresh tracker for every input.
TEST_F(EstimateToolRun, TrackAddsIdsAndSmoothedValues) {
    const std::string still = dir_.file("still");
    std::filesystem::create_directories(still);
    std::string error;
    ASSERT_TRUE(writeCameraInfo(still, CameraInfo{}, error)) << error;
    SceneSetup scene;
    scene.people.push_back({0.0f, 0.0f, 1300.0f});
    // The same scene in five frames keeps the head still, which gives the tracker time to assign
    // it an id.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(writeDepthFrame(still + "/" + frameFileName(i), renderDepthFrame(scene), error)) << error;
    const std::string args = "--forest " + dir_.file("tree") + " --trees 3 --stride 4 --max-distance 2500 "
                             "--head-threshold 20 --threads 1 ";
    ToolRun plain = runEstimate(dir_, args + still);
    ToolRun tracked = runEstimate(dir_, args + "--track " + still + " " + still);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    ASSERT_EQ(tracked.exitCode, 0) << tracked.err;

    std::vector<json> plainLines, trackedLines;
    std::istringstream p(plain.out), t(tracked.out);
    for (std::string line; std::getline(p, line);) plainLines.push_back(json::parse(line));
    for (std::string line; std::getline(t, line);) trackedLines.push_back(json::parse(line));
    ASSERT_EQ(plainLines.size(), 5u);
    ASSERT_EQ(trackedLines.size(), 10u);

    HeadTracker reference;
    size_t shown = 0;
    for (size_t n = 0; n < trackedLines.size(); ++n) {
        const size_t f = n % 5;
        if (f == 0) reference = HeadTracker();
        const json& plainHeads = plainLines[f]["heads"];
        const json& heads = trackedLines[n]["heads"];
        ASSERT_EQ(heads.size(), plainHeads.size());
        std::vector<HeadDetection> detections;
        for (const json& h : plainHeads) {
            HeadDetection d;
            for (int i = 0; i < 3; ++i) {
                d.centre[i] = h["centre"][i].get<float>();
                d.direction[i] = h["direction"][i].get<double>();
            }
            d.votes = h["votes"];
            detections.push_back(d);
        }
        reference.update(detections, static_cast<double>(f) / 30.0);
        for (size_t k = 0; k < heads.size(); ++k) {
            const json& h = heads[k];
            for (const char* key : {"centre", "angles", "direction", "votes"}) EXPECT_EQ(h[key], plainHeads[k][key]) << key;
            // trackOfHead() runs in the order of the detections passed to update() and holds
            // indices into tracks().
            const HeadTrack& track = reference.tracks()[static_cast<size_t>(reference.trackOfHead()[k])];
            // An id of 0 stands for a track that has not been given one; the tool prints null for
            // it.
            if (track.id == 0) {
                EXPECT_TRUE(h["id"].is_null());
            } else {
                EXPECT_EQ(h["id"], track.id);
                ++shown;
            }
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(h["smoothed_centre"][i].get<double>(), track.centre.value[i], 1e-9);
                EXPECT_NEAR(h["smoothed_direction"][i].get<double>(), track.direction.value[i], 1e-12);
            }
        }
    }
    // At least one id must have been printed, otherwise only the null branch was tested.
    EXPECT_GT(shown, 0u);
    // The second input starts over: its first head has no id yet.
    ASSERT_FALSE(trackedLines[5]["heads"].empty());
    EXPECT_TRUE(trackedLines[5]["heads"][0]["id"].is_null());
}

TEST_F(EstimateToolRun, AForestWithoutARangeTakesTheHostRange) {
    const std::string forest = "--forest " + dir_.file("tree") + " --trees 3 --head-threshold 20 --threads 1 ";
    // The range is placed right before the path, so a non-empty one must end in a space.
    auto votesPerFrame = [&](const std::string& range) {
        ToolRun r = runEstimate(dir_, forest + range + recording_);
        // EXPECT rather than ASSERT, because a fatal gtest assertion returns no value and cannot
        // be used in a lambda that returns a vector.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<size_t> votes;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) votes.push_back(json::parse(line)["votes"].get<size_t>());
        return votes;
    };
    const std::vector<size_t> byDefault = votesPerFrame("");
    ASSERT_EQ(byDefault.size(), 2u);
    EXPECT_EQ(byDefault, votesPerFrame("--max-distance " + std::to_string(hostMaxDistance) + " "));
    EXPECT_GT(byDefault[0], 0u);
    // With a range of 0 nothing votes, yet both frames still print their line.
    EXPECT_EQ(votesPerFrame("--max-distance 0 "), (std::vector<size_t>{0, 0}));
}

TEST_F(EstimateToolRun, ConfigFileSummaryGoesToStandardError) {
    // The stream is a temporary destroyed at the end of this statement, so the file is flushed and
    // closed before the tool opens it.
    std::ofstream(dir_.file("forest.cfg")) << "prefix: " << dir_.file("tree")
                                           << "\ntrees: 3\nvariance: 800\ncluster: 1\nrefine: 6\nstride: 0\n"
                                              "distance: 2500\nthreshold: 20\n";
    ToolRun r = runEstimate(dir_, "--config " + dir_.file("forest.cfg") + " " + recording_);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("Stride:           0\n"));  // as read; then raised to 1
    EXPECT_THAT(r.err, HasSubstr("Max Variance:     800\n"));
    EXPECT_EQ(lineCount(r.out), 2u);
    // Threads do not change the results.
    ToolRun serial = runEstimate(dir_, "--config " + dir_.file("forest.cfg") + " --threads 1 " + recording_);
    std::istringstream a(r.out), b(serial.out);
    for (std::string la, lb; std::getline(a, la) && std::getline(b, lb);) {
        json ja = json::parse(la), jb = json::parse(lb);
        // ms is a measured time and differs between runs; everything else in the objects must be
        // equal.
        ja.erase("ms"), jb.erase("ms");
        EXPECT_EQ(ja, jb);
    }
}

}  // namespace
