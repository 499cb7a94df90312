// openSensor and updatePointCloud over the real chain: virtual camera module -> OpenNI -> sensor.

#include <cmath>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "acquisition/depth_sensor.h"
#include "acquisition/point_cloud.h"
#include "core/tracker_params.h"
#include "openni_sandbox.h"
#include "support/saved_global.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// Compared with the whole output of openSensor, so one extra printed line fails a test.
const std::string greeting = "initializing kinect... \n";

// Takes the wording from OpenNI itself, so expected messages hold no copied status texts.
std::string text(XnStatus status) { return xnGetStatusString(status); }

// countNonZero accepts a single channel only, hence the reshape. It therefore counts coordinates,
// not points: the point (0, 0, 1000) adds one.
int nonZero(const cv::Mat& cloud) { return cv::countNonZero(cloud.reshape(1)); }

// Runs openSensor and updatePointCloud on the global sensor, cloud and parameters. A test writes a
// recording, calls open() and then update(), and compares what was printed with the state left in
// the globals.
class DepthSensorChain : public ::testing::Test {
protected:
    // Puts the globals into a known state, since an earlier test may have left a running sensor.
    // The zero plane values are cleared so that a failed opening can be seen to leave them at 0.
    void SetUp() override {
        depthSensor.depthNode.Release();
        depthSensor.context.Release();
        depthSensor.zeroPlaneDistance = 0;
        depthSensor.zeroPlanePixelSize = 0.0;
        pointCloud.release();
        trackerParams.maxDistance = 2500;
    }
    // Runs before the members are destroyed, so the depth node and then the context are released
    // while the sandbox directory still exists. The hook is removed so that later tests do not
    // call it.
    void TearDown() override {
        setCloudUpdateHook(nullptr);
        depthSensor.depthNode.Release();
        depthSensor.context.Release();
    }

    // Only builds the path. Nothing exists there until a test calls writeRecording.
    std::string recording(const std::string& name = "recording") const { return sandbox_.dir() + "/" + name; }

    // Runs openSensor on `source` and gives what it printed.
    std::string open(const std::string& source) {
        // An empty source stands for no camera. The environment is set before openSensor runs,
        // because the source is not passed to it as an argument.
        if (source.empty())
            OpenNISandbox::clearDepthSource();
        else
            OpenNISandbox::useDepthSource(source);
        CaptureStdout();
        openSensor();
        return GetCapturedStdout();
    }

    // Replaces `printed` on each call, so a test sees the output of that one update only.
    bool update(std::string& printed) {
        CaptureStdout();
        const bool updated = updatePointCloud();
        printed = GetCapturedStdout();
        return updated;
    }

    static void expectCloudShape() {
        EXPECT_EQ(pointCloud.rows, 480);
        EXPECT_EQ(pointCloud.cols, 640);
        EXPECT_EQ(pointCloud.type(), CV_32FC3);
    }

    // Members are destroyed in reverse order, so the sandbox goes first and these two after it.
    SavedGlobal<TrackerParams> savedParams_{trackerParams};
    SavedGlobal<cv::Mat> savedCloud_{pointCloud};
    OpenNISandbox sandbox_;
};

// Checks every point against its depth pixel: valid exactly when 0 < d < maxDistance, Z = d,
// and X, Y on the ray through the pixel.
void expectCloudOf(const cv::Mat& depth, int32_t maxDistance, float focalLength) {
    // Ends both loops after five bad points, since a wrong formula would otherwise report up to
    // 307200 failures.
    int mismatches = 0;
    for (int r = 0; r < 480 && mismatches < 5; ++r)
        for (int c = 0; c < 640 && mismatches < 5; ++c) {
            // A float holds every 16-bit value exactly, so Z can be compared with == below.
            const float d = depth.at<uint16_t>(r, c);
            const cv::Vec3f p = pointCloud.at<cv::Vec3f>(r, c);
            if (!(d > 0 && d < static_cast<float>(maxDistance))) {
                if (p != cv::Vec3f(0, 0, 0)) ++mismatches;
                EXPECT_EQ(p, cv::Vec3f(0, 0, 0)) << "row " << r << " col " << c << " depth " << d;
                continue;
            }
            // Undoes the projection: X * f / d must give back the column's distance from 320, and
            // Y the row's from 240. The tolerance grows with that distance, from 0.001 pixel at
            // the centre to 0.321 at column 0.
            const bool onRay = p[2] == d && std::abs(p[0] * focalLength / d - (c - 320)) < 1e-3f * (1 + std::abs(c - 320)) &&
                               std::abs(p[1] * focalLength / d - (r - 240)) < 1e-3f * (1 + std::abs(r - 240));
            if (!onRay) ++mismatches;
            EXPECT_TRUE(onRay) << "row " << r << " col " << c << " depth " << d << " point " << p;
        }
}

TEST_F(DepthSensorChain, OpensTheVirtualCameraSayingOnlyTheGreeting) {
    CameraInfo camera;
    camera.zpd = 121;
    camera.zpps = 0.1039;
    writeRecording(recording(), {patternFrame(0)}, camera);
    EXPECT_EQ(open(recording()), greeting);
    EXPECT_TRUE(depthSensor.context.GetUnderlyingObject() != nullptr);
    EXPECT_TRUE(depthSensor.depthNode.IsValid());
    EXPECT_EQ(depthSensor.zeroPlaneDistance, 121u);
    // openSensor stores twice the size given by the camera, here 0.2078 for 0.1039.
    EXPECT_EQ(depthSensor.zeroPlanePixelSize, 2.0 * 0.1039);
    expectCloudShape();
}

// The parameter is maxDistance, the exclusive upper limit for a valid depth.
class DepthSensorDepths : public DepthSensorChain, public ::testing::WithParamInterface<int32_t> {};

TEST_P(DepthSensorDepths, DeliversExactlyTheRecordedDepthsAsPoints) {
    const int32_t maxDistance = GetParam();
    // Depths run from 300 to 3199, so a limit of 2500 leaves pixels on both sides of it.
    cv::Mat depth = patternFrame(4, 300, 3200);
    depth.at<uint16_t>(240, 320) = 1000;  // on the optical axis
    depth.at<uint16_t>(0, 0) = 800;
    depth.at<uint16_t>(479, 639) = 1200;
    depth.at<uint16_t>(5, 5) = 0;
    // With the limit at 2500 this pixel is just outside and its right neighbour, 2499, just
    // inside.
    depth.at<uint16_t>(5, 6) = 2500;
    depth.at<uint16_t>(5, 7) = 2499;
    writeRecording(recording(), {depth});
    trackerParams.maxDistance = maxDistance;
    ASSERT_EQ(open(recording()), greeting);

    std::string printed;
    ASSERT_TRUE(update(printed));
    EXPECT_EQ(printed, "");
    expectCloudShape();
    // The recording uses the default camera, and its pixel size of 0.1042 is doubled: 120 / 0.2084
    // is about 575.8.
    const float focalLength = static_cast<float>(120.0 / (2.0 * 0.1042));
    expectCloudOf(depth, maxDistance, focalLength);
    // The three pixels looked at here are at most 1200 deep, so they are valid only under a larger
    // limit. The first pixel lies left of and above the centre, the last one right of and below
    // it, which fixes the signs of X and Y.
    if (maxDistance > 1200) {
        EXPECT_EQ(pointCloud.at<cv::Vec3f>(240, 320), cv::Vec3f(0, 0, 1000));
        const cv::Vec3f first = pointCloud.at<cv::Vec3f>(0, 0), last = pointCloud.at<cv::Vec3f>(479, 639);
        EXPECT_LT(first[0], 0);
        EXPECT_LT(first[1], 0);
        EXPECT_GT(last[0], 0);
        EXPECT_GT(last[1], 0);
    }
    if (maxDistance == 0) {
        EXPECT_EQ(nonZero(pointCloud), 0);
    }
}

// Limits 0 and 1 admit no whole depth at all, while 65535 admits every nonzero depth of the
// pattern.
INSTANTIATE_TEST_SUITE_P(MaxDistances, DepthSensorDepths, ::testing::Values(2500, 0, 1, 65535));

TEST_F(DepthSensorChain, FollowsTheRecordingFrameByFrame) {
    // The two depth ranges do not overlap, so no pixel of one frame can pass for the other. Both
    // stay below the limit of 2500, so Z must equal the depth everywhere.
    const std::vector<cv::Mat> frames = {patternFrame(1, 500, 900), patternFrame(2, 1000, 1400)};
    writeRecording(recording(), frames);
    ASSERT_EQ(open(recording()), greeting);
    // Four updates on two frames also cover the recording starting again from its first frame.
    for (int i = 0; i < 4; ++i) {
        std::string printed;
        ASSERT_TRUE(update(printed));
        const uint32_t id = depthSensor.depthMetaData.FrameID();
        ASSERT_GT(id, 0u);
        cv::Mat z;
        cv::extractChannel(pointCloud, z, 2);
        cv::Mat expected;
        // The frame is found by its id and not by i, so a frame skipped between updates does no
        // harm. Ids count from 1: ids 1 and 3 give frame 0, id 2 gives frame 1.
        frames[(id - 1) % 2].convertTo(expected, CV_32F);
        EXPECT_EQ(cv::norm(z, expected, cv::NORM_INF), 0.0) << "frame id " << id;
    }
}

TEST_F(DepthSensorChain, WithoutACameraPrintsTheFailuresAndShapesAnEmptyCloud) {
    // The output mode fails with a null pointer status because no node was created. Starting
    // generation prints nothing here, as the context itself is sound.
    EXPECT_EQ(open(""), greeting + "Failed creating DEPTH generator " + text(XN_STATUS_NO_NODE_PRESENT) + "\n" +
                            "Failed setting the DEPTH output mode " + text(XN_STATUS_NULL_INPUT_PTR) + "\n");
    EXPECT_TRUE(depthSensor.context.GetUnderlyingObject() != nullptr);
    EXPECT_FALSE(depthSensor.depthNode.IsValid());
    EXPECT_EQ(depthSensor.zeroPlaneDistance, 0u);
    EXPECT_EQ(depthSensor.zeroPlanePixelSize, 0.0);
    expectCloudShape();
    EXPECT_EQ(nonZero(pointCloud), 0);

    // OpenNI has no node to wait for, so waiting succeeds; there is no map to read.
    std::string first, second;
    EXPECT_FALSE(update(first));
    EXPECT_FALSE(update(second));
    // The message comes with the first skipped frame only; the second update fails silently.
    EXPECT_EQ(first, "Skipping depth frames without a depth map\n");
    EXPECT_EQ(second, "");
    EXPECT_EQ(nonZero(pointCloud), 0);
}

TEST_F(DepthSensorChain, WhenOpenNICannotStartEveryStepFailsWithoutAHandle) {
    // Must come before open(), as OpenNI reads the modules file when the context is initialised.
    sandbox_.writeModulesFile("this is not XML");
    const std::string null = text(XN_STATUS_NULL_INPUT_PTR);
    // Without a context handle the start of generation fails as well, so there is one more message
    // than without a camera.
    EXPECT_EQ(open(recording()), greeting + "Failed creating DEPTH generator " + null + "\n" +
                                     "Failed setting the DEPTH output mode " + null + "\n" +
                                     "Failed starting generating all " + null + "\n");
    EXPECT_FALSE(depthSensor.context.GetUnderlyingObject() != nullptr);
    expectCloudShape();
    // Unlike the message about a missing depth map, this one is repeated at every failed update.
    for (int i = 0; i < 2; ++i) {
        std::string printed;
        EXPECT_FALSE(update(printed));
        EXPECT_EQ(printed, "Failed updating data: " + null + "\n");
    }
}

// A way to spoil the recording directory, with the status that creating the depth node must then
// report.
struct UnusableSource {
    const char* what;
    void (*make)(const std::string& dir);
    XnStatus status;
};

void PrintTo(const UnusableSource& c, std::ostream* os) { *os << c.what; }

class DepthSensorUnusableSource : public DepthSensorChain, public ::testing::WithParamInterface<UnusableSource> {};

TEST_P(DepthSensorUnusableSource, CreationFailureIsPrintedAndStartupGoesOn) {
    GetParam().make(recording());
    ::testing::internal::CaptureStderr();
    // Anything written to stderr during this call is captured and dropped, so only stdout is
    // compared.
    const std::string printed = open(recording());
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, greeting + "Failed creating DEPTH generator " + text(GetParam().status) + "\n" +
                           "Failed setting the DEPTH output mode " + text(XN_STATUS_NULL_INPUT_PTR) + "\n")
        << GetParam().what;
    EXPECT_FALSE(depthSensor.depthNode.IsValid());
    expectCloudShape();
}

// The first case leaves the directory uncreated. The lambdas capture nothing, which lets them
// convert to the plain function pointer in `make`.
INSTANTIATE_TEST_SUITE_P(
    Sources, DepthSensorUnusableSource,
    ::testing::Values(UnusableSource{"MissingRecording", [](const std::string&) {}, XN_STATUS_OS_FILE_NOT_FOUND},
                      UnusableSource{"CorruptCameraJson",
                                     [](const std::string& dir) {
                                         writeRecording(dir, {patternFrame(0)});
                                         // Opening the stream empties the valid camera.json, so
                                         // the lone bracket is all that remains of it.
                                         std::ofstream(dir + "/camera.json") << "[";
                                     },
                                     XN_STATUS_CORRUPT_FILE}), [](const auto& info) { return std::string(info.param.what); });

TEST_F(DepthSensorChain, NoFocalLengthGivesNoValidPointAndSaysSoOnce) {
    CameraInfo camera;
    // A zero plane distance of 0 gives a focal length of 0 / 0.2084 = 0.
    camera.zpd = 0;
    writeRecording(recording(), {patternFrame(0)}, camera);
    ASSERT_EQ(open(recording()), greeting);
    std::string first, second;
    // The update still counts as successful, since a frame did arrive; only its points are all
    // invalid.
    ASSERT_TRUE(update(first));
    EXPECT_EQ(nonZero(pointCloud), 0);
    ASSERT_TRUE(update(second));
    EXPECT_THAT(first, ::testing::StartsWith("No usable focal length"));
    EXPECT_EQ(second, "");
}

// The second opening either finds the camera again or fails to create the depth node.
class DepthSensorReopening : public DepthSensorChain, public ::testing::WithParamInterface<bool> {};

TEST_P(DepthSensorReopening, GivesBackTheEarlierReferencesFirst) {
    const bool cameraStays = GetParam();
    writeRecording(recording(), {patternFrame(0)});
    ASSERT_EQ(open(recording()), greeting);
    XnContext* earlier = depthSensor.context.GetUnderlyingObject();
    // The added reference also keeps the address in use, so the new context cannot be given the
    // same one and the comparison below is meaningful.
    ASSERT_EQ(xnContextAddRef(earlier), XN_STATUS_OK);  // keeps it alive to look inside

    // What is printed depends on the case and is left unchecked here.
    open(cameraStays ? recording() : "");
    EXPECT_NE(depthSensor.context.GetUnderlyingObject(), earlier);
    EXPECT_EQ(depthSensor.depthNode.IsValid(), cameraStays);
    // Holds in both cases: when the camera is gone the old value stays at 0.2084 and must not
    // become 0.4168.
    EXPECT_EQ(depthSensor.zeroPlanePixelSize, 2.0 * 0.1042) << "an old pixel size must not be doubled again";
    // The list belongs to the caller and is freed below, before the added context reference is
    // given back.
    XnNodeInfoList* nodes = nullptr;
    ASSERT_EQ(xnEnumerateExistingNodes(earlier, &nodes), XN_STATUS_OK);
    EXPECT_EQ(xnNodeInfoListIsEmpty(nodes), TRUE) << "the earlier depth node is still referenced";
    xnNodeInfoListFree(nodes);
    xnContextRelease(earlier);

    std::string printed;
    EXPECT_EQ(update(printed), cameraStays);
}

INSTANTIATE_TEST_SUITE_P(SecondOpening, DepthSensorReopening, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "CameraStays" : "CameraGone"); });

TEST_F(DepthSensorChain, AContextShutDownByOpenNILeavesNoHandleBehind) {
    writeRecording(recording(), {patternFrame(0)});
    ASSERT_EQ(open(recording()), greeting);
    std::string printed;
    ASSERT_TRUE(update(printed));
    // Kept to show that a failed update leaves the last cloud untouched.
    const cv::Vec3f kept = pointCloud.at<cv::Vec3f>(100, 100);

    // Destroys the context whatever references it has, after which both global wrappers must
    // report no handle.
    xnForceShutdown(depthSensor.context.GetUnderlyingObject());
    EXPECT_FALSE(depthSensor.context.GetUnderlyingObject() != nullptr);
    EXPECT_FALSE(depthSensor.depthNode.IsValid());
    EXPECT_FALSE(update(printed));
    EXPECT_EQ(printed, "Failed updating data: " + text(XN_STATUS_NULL_INPUT_PTR) + "\n");
    EXPECT_EQ(pointCloud.at<cv::Vec3f>(100, 100), kept);

    // Opening again after the shutdown must work without any clearing up by the caller.
    ASSERT_EQ(open(recording()), greeting);
    EXPECT_TRUE(update(printed));
}

// What the installed update hook saw.
struct HookCalls {
    int calls = 0;
    const cv::Mat* cloud = nullptr;
    // Starts at -1, so a hook told of 0 valid points differs from a hook never called.
    int validPoints = -1;
};
HookCalls hookCalls;

// A plain function has no state of its own, so it leaves what it saw in the global hookCalls.
void recordHookCall(const cv::Mat& cloud, int validPoints) {
    ++hookCalls.calls;
    hookCalls.cloud = &cloud;
    hookCalls.validPoints = validPoints;
}

TEST_F(DepthSensorChain, CallsTheInstalledHookAfterEverySuccessfulUpdateOnly) {
    // The pattern stays between 500 and 2399, inside the limit of 2500. Only the two pixels
    // changed below are invalid, which leaves 307198 points.
    cv::Mat depth = patternFrame(3, 500, 2400);
    depth.at<uint16_t>(10, 10) = 0;
    depth.at<uint16_t>(10, 11) = 2600;  // beyond the range: not a point
    writeRecording(recording(), {depth});
    ASSERT_EQ(open(recording()), greeting);
    std::string printed;

    // The record is global and would otherwise keep the counts of an earlier run of this test.
    hookCalls = {};
    setCloudUpdateHook(recordHookCall);
    ASSERT_TRUE(update(printed));
    ASSERT_TRUE(update(printed));
    EXPECT_EQ(hookCalls.calls, 2);
    // Comparing addresses shows that the hook is handed the global cloud itself and not a copy.
    EXPECT_EQ(hookCalls.cloud, &pointCloud);
    cv::Mat z;
    cv::extractChannel(pointCloud, z, 2);
    EXPECT_EQ(hookCalls.validPoints, cv::countNonZero(z > 0));
    EXPECT_LT(hookCalls.validPoints, 640 * 480);

    // A failed update calls nothing; without a hook an update still succeeds.
    xnForceShutdown(depthSensor.context.GetUnderlyingObject());
    EXPECT_FALSE(update(printed));
    EXPECT_EQ(hookCalls.calls, 2);
    setCloudUpdateHook(nullptr);
    ASSERT_EQ(open(recording()), greeting);
    EXPECT_TRUE(update(printed));
    EXPECT_EQ(hookCalls.calls, 2);
}

TEST_F(DepthSensorChain, GivesTheCameraBackWhenTheProcessEnds) {
    // At 1000 frames a second the producer is nearly always decoding when the child exits.
    CameraInfo camera;
    camera.fps = 1000;
    writeRecording(recording(), {patternFrame(0)}, camera);
    OpenNISandbox::useDepthSource(recording());
    // In this style the child starts the test program afresh and runs this test up to the
    // statement below, so it writes a recording of its own. Exit code 7 means that the update
    // succeeded and the node was valid at exit; a crash or a failed update gives another result.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with frames still flowing; the sensor's release must neither crash nor hang.
    EXPECT_EXIT(
        {
            openSensor();
            const bool updated = updatePointCloud();
            std::exit(updated && depthSensor.depthNode.IsValid() ? 7 : 1);
        },
        ::testing::ExitedWithCode(7), "");
}

}  // namespace
