/*
 * Checks that the keyboard callback runs the key's command and then swaps the buffers, with a
 * counting glutSwapBuffers in place of GLUT's own. The replies come from captured stdout.
 */
#include <string>

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include "core/tracker_params.h"
#include "support/saved_global.h"
#include "viewer/input_handling.h"

namespace {
int swaps = 0;
}  // namespace

// Stands in for GLUT's buffer swap in this test binary, so the callback needs no window.
void glutSwapBuffers() { ++swaps; }

namespace {

struct KeyCase {
    unsigned char key;
    const char* reply;
};

TEST(KeyboardCallback, EveryKeyRunsItsCommandAndSwapsBuffersOnce) {
    const SavedGlobal<TrackerParams> savedParams(trackerParams);
    const SavedGlobal<bool> savedVotes(showVotes);
    trackerParams = TrackerParams{};
    showVotes = false;
    // State carries over between the cases, so the second 's' switches the votes off again. Keys
    // without a command print nothing but still swap.
    const KeyCase cases[] = {{'s', "toggled votes 1\n"}, {'S', ""}, {'-', "stride : 4\n"}, {'q', ""},
                             {'s', "toggled votes 0\n"}};
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.key);
        swaps = 0;
        testing::internal::CaptureStdout();
        onKeyboard(c.key, 5, 5);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.reply);
        EXPECT_EQ(swaps, 1);
    }
}

}  // namespace
