// .oni files through OpenNI's player: the check in a child process, and the frame reader.

#include <filesystem>

#include <gtest/gtest.h>

#include "acquisition/oni_recording.h"
#include "oni_fixtures.h"
#include "openni_sandbox.h"

namespace {

constexpr int frameCount = 4;

class OniFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Comes first, because the recording tool started below inherits the environment that the
        // sandbox sets.
        sandbox_ = new OpenNISandbox;
        std::vector<cv::Mat> frames;
        // The frame number is the seed, so a frame played out of order does not match its expected
        // pattern.
        for (int i = 0; i < frameCount; ++i) frames.push_back(patternFrame(i, 300, 5000));
        CameraInfo camera;
        camera.zpd = 121;
        camera.zpps = 0.1039;
        writeRecording(sandbox_->dir() + "/recording", frames, camera);
        writeOniFile(sandbox_->dir() + "/recording", good());
    }
    static void TearDownTestSuite() {
        delete sandbox_;
        sandbox_ = nullptr;
    }
    static std::string good() { return sandbox_->dir() + "/good.oni"; }
    static std::string file(const std::string& name) { return sandbox_->dir() + "/" + name; }

    static OpenNISandbox* sandbox_;
};

OpenNISandbox* OniFiles::sandbox_ = nullptr;

// Refused with a reason that names the file, or accepted whole.
void expectRefusedOrWhole(const std::string& path, bool& refused) {
    OniSummary summary;
    std::string reason;
    refused = !checkOniFile(path, summary, reason);
    if (refused) {
        // Finding the text at position 0 means that the reason starts with the path.
        EXPECT_EQ(reason.rfind(path + ": ", 0), 0u) << reason;
        return;
    }
    EXPECT_EQ(summary.width, 640u);
    EXPECT_EQ(summary.height, 480u);
    OniFrameReader reader;
    ASSERT_TRUE(reader.openChecked(path, summary, reason)) << reason;
    cv::Mat depth;
    // Reads as many frames as the check announced, so a file that passes the check but breaks off
    // while playing fails here.
    for (uint32_t i = 0; i < summary.frames; ++i) {
        ASSERT_TRUE(reader.next(depth, reason)) << path << ": " << reason;
        EXPECT_EQ(depth.size(), cv::Size(640, 480));
    }
}

TEST_F(OniFiles, NamesEndingInOniAreRecordings) {
    // The folder has to exist, since it is refused for being a directory and not for its name.
    // "a.oni" does not exist and still counts as a recording.
    std::filesystem::create_directories(file("folder.oni"));
    const std::pair<std::string, bool> cases[] = {{"a.oni", true},          {"/x/Session.ONI", true},
                                                  {file("folder.oni"), false}, {"a.onix", false},
                                                  {"oni", false},           {file("recording"), false}};
    for (const auto& [path, expected] : cases) EXPECT_EQ(isOniFile(path), expected) << path;
}

TEST_F(OniFiles, PlaysEveryRecordedFrameExactlyAndStops) {
    OniSummary summary;
    std::string reason;
    ASSERT_TRUE(checkOniFile(good(), summary, reason)) << reason;
    EXPECT_EQ(summary.frames, static_cast<uint32_t>(frameCount));
    EXPECT_EQ(summary.width, 640u);
    EXPECT_EQ(summary.height, 480u);
    EXPECT_EQ(summary.fps, 30u);
    EXPECT_TRUE(summary.hasConstants);  // the virtual camera's, from camera.json
    EXPECT_EQ(summary.zpd, 121u);
    EXPECT_EQ(summary.zpps, 0.1039);

    // Renaming the two properties must cost only the constants; all four frames are still counted.
    writeBytes(file("plain.oni"), withoutCameraConstants(fileBytes(good())));
    OniSummary plain;
    ASSERT_TRUE(checkOniFile(file("plain.oni"), plain, reason)) << reason;
    EXPECT_FALSE(plain.hasConstants);
    EXPECT_EQ(plain.frames, static_cast<uint32_t>(frameCount));

    OniFrameReader reader;
    ASSERT_TRUE(reader.open(good(), reason)) << reason;
    cv::Mat depth;
    for (int i = 0; i < frameCount; ++i) {
        ASSERT_TRUE(reader.next(depth, reason)) << reason;
        EXPECT_EQ(cv::countNonZero(depth != patternFrame(i, 300, 5000)), 0) << "frame " << i;
    }
    // After the last frame the reader must report the end and not start over from the first.
    EXPECT_FALSE(reader.next(depth, reason));
}

TEST_F(OniFiles, EmptyTruncatedAndForeignFilesAreRefusedByName) {
    const std::string bytes = fileBytes(good());
    std::vector<std::pair<std::string, std::string>> cases = {
        {"empty.oni", ""}, {"text.oni", "this is not a recording\n"}, {"png.oni", "\x89PNG\r\n\x1a\n0000"}};
    // The cuts run from a single byte kept to a single byte lost, so even a file complete but for
    // its end must be refused.
    for (size_t cut : {size_t{1}, size_t{24}, size_t{200}, size_t{5000}, bytes.size() / 2, bytes.size() - 1})
        cases.push_back({"cut" + std::to_string(cut) + ".oni", bytes.substr(0, cut)});
    for (const auto& [name, content] : cases) {
        writeBytes(file(name), content);
        OniSummary summary;
        std::string reason;
        EXPECT_FALSE(checkOniFile(file(name), summary, reason)) << name;
        EXPECT_EQ(reason.rfind(file(name) + ": ", 0), 0u) << reason;
        OniFrameReader reader;
        // The reader's own open has to refuse the file as well, without relying on an earlier
        // check.
        EXPECT_FALSE(reader.open(file(name), reason)) << name;
    }
    OniSummary summary;
    std::string reason;
    EXPECT_FALSE(checkOniFile(file("absent.oni"), summary, reason));
    EXPECT_EQ(reason, file("absent.oni") + ": no such file");
}

TEST_F(OniFiles, OtherSizesAreRefused) {
    // One size is too small both ways, one has the right width only, and one is too large both
    // ways. Larger frames are not cropped.
    for (const auto& [width, height] : {std::pair{320, 240}, std::pair{640, 240}, std::pair{1280, 960}}) {
        const std::string path = file("size" + std::to_string(width) + "x" + std::to_string(height) + ".oni");
        writeOniFileOfSize(good(), path, width, height, 2);
        OniSummary summary;
        std::string reason;
        EXPECT_FALSE(checkOniFile(path, summary, reason));
        EXPECT_EQ(reason, path + ": depth of " + std::to_string(width) + "x" + std::to_string(height) +
                              " pixels, 640x480 needed");
    }
    // The same writer at 640 x 480 gives a file that plays.
    writeOniFileOfSize(good(), file("vga.oni"), 640, 480, 2);
    OniSummary summary;
    std::string reason;
    EXPECT_TRUE(checkOniFile(file("vga.oni"), summary, reason)) << reason;
    EXPECT_EQ(summary.frames, 2u);
}

// OpenNI's player crashes on some of these; the check survives every one.
TEST_F(OniFiles, FlippedBytesAreRefusedOrPlayWhole) {
    const std::string bytes = fileBytes(good());
    int refused = 0, cases = 0;
    // Every eighth byte of the first 1200 is tried, which makes 150 cases.
    for (size_t at = 0; at < 1200; at += 8, ++cases) {
        std::string damaged = bytes;
        // Inverting all eight bits changes the byte whatever its value was.
        damaged[at] = static_cast<char>(damaged[at] ^ 0xff);
        // Each round overwrites the same file, so no state kept by file name may survive from one
        // check to the next.
        const std::string path = file("flip.oni");
        writeBytes(path, damaged);
        bool wasRefused = false;
        // A flip may do no harm, so either outcome is accepted, but a file that passes must play
        // to its end at full size.
        expectRefusedOrWhole(path, wasRefused);
        refused += wasRefused;
    }
    // 150 / 4 is 37 in whole numbers, so at least 38 files must be refused.
    EXPECT_GT(refused, cases / 4);  // the header leaves little room for harmless flips
}

}  // namespace
