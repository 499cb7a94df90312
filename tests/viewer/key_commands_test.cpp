/*
 * Checks the viewer's key commands by their printed reply and by the state they change. Keys go
 * through runKeyCommand one at a time while stdout is captured, and the text is compared exactly.
 * The commands act on the globals trackerParams, showVotes and showTriangles, so the fixture puts
 * these back to their defaults around each test. Both number settings are also tried at the ends
 * of the int32_t range.
 */
#include "viewer/key_commands.h"

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "core/tracker_params.h"
#include "viewer/input_handling.h"

namespace {

class KeyCommands : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        trackerParams = TrackerParams{};
        showVotes = false;
        showTriangles = false;
    }
    // Runs the keys in order and returns all they printed as one string, so a sequence shows each
    // intermediate value.
    static std::string press(const std::string& keys) {
        testing::internal::CaptureStdout();
        for (char key : keys) runKeyCommand(static_cast<unsigned char>(key));
        return testing::internal::GetCapturedStdout();
    }
};

struct SequenceCase {
    const char* keys;
    const char* output;
};

// The defaults are stride 5 and head threshold 400, changed by 1 and 20 per key. Eight '-' keys
// therefore print 4, 3, 2, 1 and then 1 four more times: a key at the limit still replies.
TEST_F(KeyCommands, EachKeyPrintsItsReplyFromTheDefaults) {
    const SequenceCase cases[] = {
        {"ss", "toggled votes 1\ntoggled votes 0\n"},
        {"tt", "toggled triangles 1\ntoggled triangles 0\n"},
        {"+", "stride : 6\n"},
        {"----", "stride : 4\nstride : 3\nstride : 2\nstride : 1\n"},
        {"--------", "stride : 4\nstride : 3\nstride : 2\nstride : 1\nstride : 1\nstride : 1\nstride : 1\nstride : 1\n"},
        {"*", "head threshold : 420\n"},
        {"/", "head threshold : 380\n"},
        {"HSTx 0\r", ""},  // upper case and other keys are no commands
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.keys);
        // Without this, each sequence would start from the values the previous one left.
        reset();
        EXPECT_EQ(press(c.keys), c.output);
    }
}

TEST_F(KeyCommands, HelpListsTheCommandsExactly) {
    EXPECT_EQ(press("h"),
              "\nAvailable commands:\n"
              "\t 's' : toggle votes display \n"
              "\t 't' : toggle triangles display \n"
              "\t '+' : increase stride \n"
              "\t '-' : decrease stride \n"
              "\t '*' : increase head threshold \n"
              "\t '/' : decrease head threshold \n");
    // Asking for help must change no setting.
    EXPECT_EQ(trackerParams.stride, 5);
    EXPECT_FALSE(showVotes);
}

TEST_F(KeyCommands, TogglesAndParametersReachTheSharedState) {
    press("st+++*");
    EXPECT_TRUE(showVotes);
    EXPECT_TRUE(showTriangles);
    EXPECT_EQ(trackerParams.stride, 8);
    EXPECT_EQ(trackerParams.headThreshold, 420);
}

// From 400, the 20th '/' reaches 0 and the 21st gives 400 - 21 * 20 = -20, so zero is passed and
// not a stop.
TEST_F(KeyCommands, HeadThresholdHasNoLowerLimit) {
    const std::string output = press(std::string(21, '/'));
    EXPECT_EQ(trackerParams.headThreshold, -20);
    EXPECT_NE(output.find("head threshold : 0\n"), std::string::npos);
    const std::string last = "head threshold : -20\n";
    ASSERT_GE(output.size(), last.size());
    EXPECT_EQ(output.substr(output.size() - last.size()), last);
}

// One key press on a number setting; the head threshold test uses it too.
struct StrideCase {
    int32_t before;
    char key;
    int32_t after;
};

// A '-' lifts anything below 1 to 1, so -7 becomes 1 and not -8. A '+' at the maximum stays there,
// since signed overflow is undefined in C++.
TEST_F(KeyCommands, StrideStaysAtLeastOneAndNeverOverflows) {
    constexpr int32_t max = std::numeric_limits<int32_t>::max();
    constexpr int32_t min = std::numeric_limits<int32_t>::min();
    const StrideCase cases[] = {
        {2, '-', 1}, {1, '-', 1}, {0, '-', 1}, {-7, '-', 1}, {min, '-', 1},
        {max - 1, '+', max}, {max, '+', max}, {0, '+', 1},
    };
    for (const StrideCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " " << c.key);
        trackerParams.stride = c.before;
        EXPECT_EQ(press(std::string(1, c.key)), "stride : " + std::to_string(c.after) + "\n");
        EXPECT_EQ(trackerParams.stride, c.after);
    }
}

// A step of 20 that would leave the range stops at its end: max - 5 goes to max, and min + 5 to
// min. The cases at max - 20 and min + 20 reach the end exactly.
TEST_F(KeyCommands, HeadThresholdHoldsAtTheEndsOfTheRange) {
    constexpr int32_t max = std::numeric_limits<int32_t>::max();
    constexpr int32_t min = std::numeric_limits<int32_t>::min();
    const StrideCase cases[] = {
        {max - 20, '*', max}, {max - 5, '*', max}, {max, '*', max},
        {min + 20, '/', min}, {min + 5, '/', min}, {min, '/', min},
    };
    for (const StrideCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " " << c.key);
        trackerParams.headThreshold = c.before;
        EXPECT_EQ(press(std::string(1, c.key)), "head threshold : " + std::to_string(c.after) + "\n");
    }
}

}  // namespace
