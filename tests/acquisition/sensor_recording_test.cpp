// openSensor and updatePointCloud with KESTRUNE_DEPTH_SOURCE naming an .oni file.

#include <gtest/gtest.h>

#include "acquisition/depth_sensor.h"
#include "acquisition/point_cloud.h"
#include "oni_fixtures.h"
#include "openni_sandbox.h"
#include "core/tracker_params.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// Tests compare the whole of the captured stdout with this text, so the space before the newline
// counts and an additional line printed by openSensor fails them.
const std::string greeting = "initializing kinect... \n";

class SensorRecording : public ::testing::Test {
protected:
    void SetUp() override {
        // depthSensor and trackerParams are shared by all tests in the process. Dropping the old
        // nodes and zeroing the constants means that values found after an opening were set by
        // that opening.
        release();
        depthSensor.zeroPlaneDistance = 0;
        depthSensor.zeroPlanePixelSize = 0.0;
        // The largest 16-bit depth, so the distance limit cuts nothing and the z channel can be
        // compared with whole frames.
        trackerParams.maxDistance = 65535;
        for (int i = 0; i < 3; ++i) frames_.push_back(patternFrame(10 + i, 400, 4000));
        CameraInfo camera;
        // Both constants differ from the Kinect's 120 and 0.1042, so falling back to those cannot
        // pass for reading the file.
        camera.zpd = 121;
        camera.zpps = 0.1039;
        writeRecording(sandbox_.dir() + "/recording", frames_, camera);
        oni_ = sandbox_.dir() + "/session.oni";
        writeOniFile(sandbox_.dir() + "/recording", oni_);
    }
    void TearDown() override { release(); }
    // The context goes last, because the depth node and the player live inside it.
    static void release() {
        depthSensor.depthNode.Release();
        depthSensor.player.Release();
        depthSensor.context.Release();
    }

    // The source has to be set before openSensor runs. The capture is closed again here, since
    // gtest allows one stdout capture at a time.
    static std::string open(const std::string& source) {
        OpenNISandbox::useDepthSource(source);
        CaptureStdout();
        openSensor();
        return GetCapturedStdout();
    }

    // Members are destroyed after TearDown, so the OpenNI handles are released while the sandbox
    // still exists.
    OpenNISandbox sandbox_;
    std::vector<cv::Mat> frames_;
    std::string oni_;
};

TEST_F(SensorRecording, PlaysTheFileInPlaceOfTheCameraLoopingWithItsConstants) {
    EXPECT_EQ(open(oni_), greeting);
    ASSERT_TRUE(depthSensor.depthNode.IsValid());
    EXPECT_EQ(depthSensor.zeroPlaneDistance, 121u);
    // The sensor keeps twice the recorded pixel size: 0.1039 becomes 0.2078.
    EXPECT_EQ(depthSensor.zeroPlanePixelSize, 2.0 * 0.1039);

    // Seven updates go round the three frames more than twice, in order.
    for (int i = 0; i < 7; ++i) {
        CaptureStdout();
        const bool updated = updatePointCloud();
        EXPECT_EQ(GetCapturedStdout(), "");
        ASSERT_TRUE(updated) << "update " << i;
        cv::Mat z, expected;
        cv::extractChannel(pointCloud, z, 2);
        // Updates 0 to 6 expect frames 0, 1, 2, 0, 1, 2, 0. A float holds every 16-bit depth
        // exactly, so the difference must be zero, not merely small.
        frames_[i % 3].convertTo(expected, CV_32F);
        EXPECT_EQ(cv::norm(z, expected, cv::NORM_INF), 0.0) << "update " << i;
    }
}

TEST_F(SensorRecording, WithoutRecordedConstantsTheKinectsAreUsedAndSaidOnce) {
    const std::string plain = sandbox_.dir() + "/plain.oni";
    writeBytes(plain, withoutCameraConstants(fileBytes(oni_)));
    EXPECT_EQ(open(plain), greeting + plain + " has no ZPD and ZPPS: using the Kinect's 120 and 0.1042\n");
    EXPECT_EQ(depthSensor.zeroPlaneDistance, 120u);
    EXPECT_EQ(depthSensor.zeroPlanePixelSize, 2.0 * 0.1042);
    for (int i = 0; i < 2; ++i) {
        CaptureStdout();
        EXPECT_TRUE(updatePointCloud());
        EXPECT_EQ(GetCapturedStdout(), "");
    }
}

TEST_F(SensorRecording, ADamagedFileIsOneMessageAndStartupGoesOnWithoutACamera) {
    std::string bytes = fileBytes(oni_);
    const std::string damaged = sandbox_.dir() + "/damaged.oni";
    writeBytes(damaged, bytes.substr(0, bytes.size() / 3));
    const std::string printed = open(damaged);
    // rfind with start position 0 can match only at the beginning, which makes this a prefix test;
    // the reason after the file name is left open.
    EXPECT_EQ(printed.rfind(greeting + "Failed creating DEPTH generator " + damaged + ": ", 0), 0u) << printed;
    // This second message shows that startup went on after the generator could not be created.
    EXPECT_NE(printed.find("\nFailed setting the DEPTH output mode "), std::string::npos) << printed;
    EXPECT_FALSE(depthSensor.depthNode.IsValid());
    EXPECT_FALSE(depthSensor.player.IsValid());
    CaptureStdout();
    EXPECT_FALSE(updatePointCloud());
    GetCapturedStdout();
}

TEST_F(SensorRecording, ADirectoryStillGoesToTheVirtualCameraWhateverItsName) {
    const std::string dir = sandbox_.dir() + "/folder.oni";
    writeRecording(dir, frames_);
    EXPECT_EQ(open(dir), greeting);
    EXPECT_TRUE(depthSensor.depthNode.IsValid());
    // No player means that the directory was not taken for a recording file in spite of its .oni
    // ending.
    EXPECT_FALSE(depthSensor.player.IsValid());
}

TEST_F(SensorRecording, AFileOfAnotherSizeIsRefusedLikeAMissingCamera) {
    const std::string small = sandbox_.dir() + "/small.oni";
    writeOniFileOfSize(oni_, small, 320, 240, 2);
    // Setting the output mode on the node that was not created gives OpenNI's null pointer status.
    // Its text is asked from OpenNI, so the test does not depend on the wording.
    EXPECT_EQ(open(small), greeting + "Failed creating DEPTH generator " + small +
                               ": depth of 320x240 pixels, 640x480 needed\n" + "Failed setting the DEPTH output mode " +
                               xnGetStatusString(XN_STATUS_NULL_INPUT_PTR) + "\n");
    EXPECT_FALSE(depthSensor.depthNode.IsValid());
}

TEST_F(SensorRecording, AMissingFileIsNamed) {
    const std::string printed = open(sandbox_.dir() + "/absent.oni");
    EXPECT_EQ(printed.rfind(greeting + "Failed creating DEPTH generator " + sandbox_.dir() + "/absent.oni: no such file\n", 0),
              0u)
        << printed;
}

TEST_F(SensorRecording, ASecondOpeningGivesBackTheFirstPlayer) {
    open(oni_);
    ASSERT_TRUE(depthSensor.player.IsValid());
    // Nothing is released between the two openings, so the second one meets a live context and
    // player and must leave both usable.
    open(oni_);
    ASSERT_TRUE(depthSensor.player.IsValid());
    EXPECT_TRUE(depthSensor.depthNode.IsValid());
    EXPECT_NE(depthSensor.context.GetUnderlyingObject(), nullptr);
    CaptureStdout();
    EXPECT_TRUE(updatePointCloud());
    GetCapturedStdout();
}

}  // namespace
