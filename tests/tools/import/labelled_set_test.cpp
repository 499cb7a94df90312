// Reading another set's numbered files, pose files and tables, and raw depth frames.

#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "import/labelled_set.h"

namespace {

void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Identity rotation, then the centre (10, 20, 900). It has no newline, so cases can put a frame
// number before it or more text after it.
const std::string rotationAndCentre = "1 0 0 0 1 0 0 0 1 10 20 900";

TEST(LabelledSet, FrameNumbersAreTheFirstDigitsOfTheName) {
    // The first run of digits wins even when a longer one follows: "cam2_000003.png" is frame 2,
    // not 3.
    const std::pair<const char*, long long> cases[] = {
        {"frame_00042_depth.png", 42}, {"7.raw", 7}, {"cam2_000003.png", 2}, {"000000.txt", 0}};
    for (const auto& [name, expected] : cases) {
        // Starting at -1 proves that the number is really written, also when the result is 0.
        long long number = -1;
        EXPECT_TRUE(frameNumber(name, number)) << name;
        EXPECT_EQ(number, expected) << name;
    }
    long long number = 0;
    EXPECT_FALSE(frameNumber("depth.png", number));
    EXPECT_FALSE(frameNumber("frame_12345678901.png", number));  // beyond any frame count
}

TEST(LabelledSet, NumberedFilesRefuseGapsAndTwins) {
    TempDir dir;
    // Numbering may start above 0, here at 3, and files with another extension are ignored.
    for (const char* name : {"f_003.png", "f_004.png", "f_005.png", "notes.md"}) write(dir.file(name), "x");
    std::map<long long, std::string> files;
    std::string error;
    ASSERT_TRUE(numberedFiles(dir.file(""), ".png", files, error)) << error;
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files.begin()->first, 3);

    // Frames 3, 4, 5 and 7 are present, so the first missing number is 6.
    write(dir.file("f_007.png"), "x");
    EXPECT_FALSE(numberedFiles(dir.file(""), ".png", files, error));
    EXPECT_EQ(error, dir.file("") + ": missing frame 6");

    // f_004 and g_0004 are both frame 4 despite the different prefix and padding. The gap at 6 is
    // still there, so the twin is what gets reported when both faults exist.
    write(dir.file("g_0004.png"), "x");
    EXPECT_FALSE(numberedFiles(dir.file(""), ".png", files, error));
    EXPECT_NE(error.find("frame 4 is also"), std::string::npos) << error;

    EXPECT_FALSE(numberedFiles(dir.file(""), ".raw", files, error));
    EXPECT_EQ(error, dir.file("") + ": no *.raw files");
}

TEST(LabelledSet, PoseFilesHoldTwelveNumbersPerHead) {
    TempDir dir;
    write(dir.file("pose_000.txt"), rotationAndCentre + "\n");
    write(dir.file("pose_001.txt"), rotationAndCentre + "\n" + rotationAndCentre + "\n");
    // A blank file still makes an entry, with zero heads; the frame does not count as missing.
    write(dir.file("pose_002.txt"), "\n");
    SetPoses poses;
    std::string error;
    ASSERT_TRUE(readPoseFiles(dir.file(""), poses, error)) << error;
    ASSERT_EQ(poses.size(), 3u);
    EXPECT_EQ(poses[0].size(), 1u);
    EXPECT_EQ(poses[1].size(), 2u);
    EXPECT_EQ(poses[2].size(), 0u);
    EXPECT_EQ(poses[1][1].centre[2], 900.0);

    // A token must be a finite number from start to end: "nan", the overflowing "1e999" and the
    // trailing unit in "3mm" are refused.
    const std::pair<const char*, const char*> bad[] = {
        {"1 0 0 0 1 0 0 0 1 10 20", "11 numbers, 12 per head expected"},
        {"1 0 0 0 1 0 0 0 1 10 20 nan", "\"nan\" is not a number"},
        {"1 0 0 0 1 0 0 0 1 10 20 1e999", "\"1e999\" is not a number"},
        {"1 0 0 0 1 0 0 0 1 10 20 3mm", "\"3mm\" is not a number"}};
    for (const auto& [text, why] : bad) {
        // Only this file is replaced, so the error must name it while its neighbours stay valid.
        write(dir.file("pose_001.txt"), text);
        EXPECT_FALSE(readPoseFiles(dir.file(""), poses, error)) << text;
        EXPECT_EQ(error, dir.file("pose_001.txt") + ": " + why);
    }
}

TEST(LabelledSet, TablesListFramesWithTheirHeads) {
    TempDir dir;
    // Covers a comment, a blank line, a bare frame number for no heads, a repeated number that
    // adds a second head to frame 2, and a CRLF ending.
    write(dir.file("poses.txt"), "# frame R c\n0 " + rotationAndCentre + "\n\n1\n2 " + rotationAndCentre + "\n2 " +
                                     rotationAndCentre + "\r\n");
    SetPoses poses;
    std::string error;
    ASSERT_TRUE(readPoseTable(dir.file("poses.txt"), poses, error)) << error;
    ASSERT_EQ(poses.size(), 3u);
    EXPECT_EQ(poses[1].size(), 0u);
    EXPECT_EQ(poses[2].size(), 2u);

    const std::pair<std::string, std::string> bad[] = {
        {"0 1 0 0",
         "line 1: a frame number and 12 numbers expected (or the number alone for a frame without heads)"},
        {"# x\n-1 " + rotationAndCentre, "line 2: the frame number is not a whole number"},
        {"0.5 " + rotationAndCentre, "line 1: the frame number is not a whole number"},
        {"0 " + rotationAndCentre + " x", "line 1: \"x\" is not a number"}};
    for (const auto& [text, why] : bad) {
        write(dir.file("poses.txt"), text);
        EXPECT_FALSE(readPoseTable(dir.file("poses.txt"), poses, error)) << text;
        EXPECT_EQ(error, dir.file("poses.txt") + " " + why);
    }
    EXPECT_FALSE(readPoseTable(dir.file("absent.txt"), poses, error));
}

TEST(LabelledSet, RawFramesAreLittleEndianOfTheExactSize) {
    TempDir dir;
    std::string bytes;
    // Pixel i has low byte i and high byte 0x10 + i. Pixel 5, at row 1 and column 2, is therefore
    // 0x1505; swapped bytes would read 0x0515.
    for (int i = 0; i < 6; ++i) bytes += std::string{static_cast<char>(i), static_cast<char>(0x10 + i)};
    write(dir.file("d_0.raw"), bytes);
    cv::Mat depth;
    std::string error;
    ASSERT_TRUE(readSetDepth(dir.file("d_0.raw"), true, 3, 2, depth, error)) << error;
    EXPECT_EQ(depth.at<uint16_t>(0, 0), 0x1000);
    EXPECT_EQ(depth.at<uint16_t>(1, 2), 0x1505);
    // The same 12 bytes are too short for 4x2, which needs 8 pixels of 2 bytes. The size must
    // match exactly, since a raw frame has no header to tell its shape.
    EXPECT_FALSE(readSetDepth(dir.file("d_0.raw"), true, 4, 2, depth, error));
    EXPECT_EQ(error, dir.file("d_0.raw") + ": 12 bytes, 16 expected for 4x2 16-bit pixels");
    EXPECT_FALSE(readSetDepth(dir.file("d_0.raw"), false, 3, 2, depth, error));  // not a PNG
}

}  // namespace
