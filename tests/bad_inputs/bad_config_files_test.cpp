// Malformed configuration files are not refused: reading stops at the first value that is
// not of its field's type, that field and the later ones keep their values, and the
// summary shows what the tracker then uses.
#include <algorithm>
#include <ostream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/malformed_files.h"
#include "support/tool_run.h"

namespace {

using ::testing::HasSubstr;

struct ConfigCase {
    const char* name;
    const char* values;  // the file after the tree path prefix's label and value
    const char* summary; // lines 6 to 9 of the summary: stride, max variance, max distance, head threshold
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of ConfigCase.
// Without it a failing case is shown as raw bytes.
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

// A label is one word that is skipped, and a value follows it. In two_word_label "max" is the
// label and "variance" fails as a number, so 1000 and everything after it stay. In
// fraction_for_stride 5 is read from "5.5", ".5" is taken for the next label and "d" fails as the
// distance.
const ConfigCase configCases[] = {
    {"complete", "n 1 v 800 c 1.0 r 6 s 4 d 1300 t 300",
     "Stride:           4\nMax Variance:     800\nMax Distance:     1300\nHead Threshold:   300\n"},
    {"two_word_label", "n 1 max variance 800 c 1.0 r 6 s 4 d 1300 t 300",
     "Stride:           5\nMax Variance:     1000\nMax Distance:     0\nHead Threshold:   400\n"},
    {"fraction_for_stride", "n 1 v 800 c 1.0 r 6 s 5.5 d 1300 t 300",
     "Stride:           5\nMax Variance:     800\nMax Distance:     0\nHead Threshold:   400\n"},
    {"text_for_distance", "n 1 v 800 c 1.0 r 6 s 4 d far t 300",
     "Stride:           4\nMax Variance:     800\nMax Distance:     0\nHead Threshold:   400\n"},
    {"ends_early", "n 1 v 800 c 1.0",
     "Stride:           5\nMax Variance:     800\nMax Distance:     0\nHead Threshold:   400\n"},
    {"distance_beyond_int", "n 1 v 800 c 1.0 r 6 s 4 d 99999999999 t 300",
     "Stride:           4\nMax Variance:     800\nMax Distance:     0\nHead Threshold:   400\n"},
    {"binary_garbage", "n 1 v \x01\xff\x7f c 1.0",
     "Stride:           5\nMax Variance:     1000\nMax Distance:     0\nHead Threshold:   400\n"},
};

class BadConfig : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(BadConfig, EstimateToolKeepsTheValuesAndPrintsTheSummary) {
    ScratchDir dir;
    // The tree and the frame are valid, so the configuration text is the only thing that varies
    // between cases.
    writeFile(dir.path("tree000.data"), treeFileBytes(validTree()));
    writeValidFrame(dir.path("frame.png"));
    writeFile(dir.path("forest.cfg"), "trees: " + dir.path("tree") + "\n" + GetParam().values + "\n");
    const ToolRun r = runTool("kestrune-estimate", "--config " + dir.path("forest.cfg") + " " + dir.path("frame.png"),
                              dir.path());
    EXPECT_FALSE(r.signalled);
    EXPECT_FALSE(r.sanitizerReport()) << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The Trees line is joined to the case's lines, so they must follow it directly and in this
    // order.
    EXPECT_THAT(r.err, HasSubstr("Trees:            1 " + dir.path("tree") + "\n" + GetParam().summary));
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << "one result line for the frame";
}

// gtest allows only letters, digits and underscores in these names, and they must be unique; the
// case names have to keep to that.
INSTANTIATE_TEST_SUITE_P(Cases, BadConfig, ::testing::ValuesIn(configCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BadConfigs, NoTreeCountLeavesNoForestToLoad) {
    ScratchDir dir;
    writeValidFrame(dir.path("frame.png"));
    // "number:" is skipped as the label and "many" is not an integer, so the count stays 0. The
    // tool goes on to the summary, and loading the forest then refuses that count.
    writeFile(dir.path("forest.cfg"), "trees: models/tree number: many\n");
    const ToolRun r = runTool("kestrune-estimate", "--config " + dir.path("forest.cfg") + " " + dir.path("frame.png"),
                              dir.path());
    EXPECT_FALSE(r.signalled);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("Trees:            0 models/tree\n"));
    EXPECT_THAT(r.err, HasSubstr("tree count 0 is outside 1.."));
}

// Malformed content is tolerated, but a file that cannot be opened ends the run with exit code 1.
TEST(BadConfigs, MissingFileIsAnError) {
    ScratchDir dir;
    writeValidFrame(dir.path("frame.png"));
    const ToolRun r = runTool("kestrune-estimate", "--config " + dir.path("none.cfg") + " " + dir.path("frame.png"),
                              dir.path());
    EXPECT_FALSE(r.signalled);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr(dir.path("none.cfg") + ": cannot open"));
}

}  // namespace
