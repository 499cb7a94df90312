#include <string>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "gl_window.h"
#include "viewer/input_handling.h"

namespace {

Rgb frontPixelAfterKey(unsigned char key, const Rgb& backColour, std::string& output) {
    glViewport(0, 0, testWindowSize, testWindowSize);
    glClearColor(backColour[0], backColour[1], backColour[2], 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    testing::internal::CaptureStdout();
    onKeyboard(key, 5, 5);
    output = testing::internal::GetCapturedStdout();
    glFinish();
    return readShownPixel(testWindowSize / 2, testWindowSize / 2);
}

TEST(KeyboardCallback, EveryKeyRunsItsCommandAndSwapsBuffers) {
    if (!openTestWindow()) GTEST_SKIP() << "no X display";
    showVotes = false;
    std::string output;
    EXPECT_PRED1(isRed, frontPixelAfterKey('s', {1, 0, 0}, output));
    EXPECT_EQ(output, "toggled votes 1\n");
    EXPECT_PRED1(isBlue, frontPixelAfterKey('S', {0, 0, 1}, output));
    EXPECT_EQ(output, "");
    EXPECT_PRED1(isGreen, frontPixelAfterKey('s', {0, 1, 0}, output));
    EXPECT_EQ(output, "toggled votes 0\n");
    EXPECT_FALSE(showVotes);
}

}  // namespace
