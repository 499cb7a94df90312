/*
 * Checks how label and value pairs become TrackerParams, how the summary is printed and how a
 * whole file is loaded. The value tests parse a string through `read` and flatten the result with
 * `fieldsOf`, so that one comparison covers the eight settings. The tests of readConfigFile work
 * on the global trackerParams instead, so the one that loads a file saves the global first and
 * puts it back.
 */
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "forest/tree_files.h"
#include "service/config_file.h"

namespace {

// `start` is a copy, so the caller's object stays as it was; settings the text does not reach come
// back with the values they had in `start`.
TrackerParams read(const std::string& text, TrackerParams start = TrackerParams{}) {
    std::istringstream in(text);
    readConfigValues(in, start);
    return start;
}

struct Fields {
    std::string prefix;
    int trees;
    float variance, cluster, refine;
    int stride, distance, head;
};

Fields fieldsOf(const TrackerParams& p) {
    return {p.treePathPrefix, p.treeCount, p.maxVariance, p.clusterRadiusRatio, p.refineRadiusRatio,
            p.stride, p.maxDistance, p.headThreshold};
}

// Floats are compared exactly, which works because the expected values, such as 1.5 and 812.5,
// have exact binary forms.
bool operator==(const Fields& a, const Fields& b) {
    return a.prefix == b.prefix && a.trees == b.trees && a.variance == b.variance && a.cluster == b.cluster &&
           a.refine == b.refine && a.stride == b.stride && a.distance == b.distance && a.head == b.head;
}

void PrintTo(const Fields& f, std::ostream* os) {
    *os << f.prefix << " " << f.trees << " " << f.variance << " " << f.cluster << " " << f.refine << " " << f.stride
        << " " << f.distance << " " << f.head;
}

// What a fresh TrackerParams holds; the "Empty" case fails if a default changes, and the cases
// that stop early repeat these numbers for the settings they never reach.
const Fields defaults{"", 0, 1000.0f, 1.0f, 6.0f, 5, 0, 400};
const Fields full{"models/tree", 10, 800.0f, 1.5f, 5.0f, 3, 1800, 300};

struct ConfigCase {
    const char* name;
    const char* text;
    Fields expected;
};

void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

class ConfigValues : public testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigValues, ReadAsTheTrackerReadsThem) { EXPECT_EQ(fieldsOf(read(GetParam().text)), GetParam().expected); }

// Labels are single whitespace-separated words whose text does not matter, and the first value
// that cannot be read ends the reading. In "tree count: 10" the label is "tree", so "count:" is
// tried as the number and fails. "stride: 7.5" gives stride 7 and leaves ".5" to serve as the next
// label; "g" is then tried as the maximum distance, so distance and head threshold keep 0 and 400.
INSTANTIATE_TEST_SUITE_P(
    Files, ConfigValues,
    testing::Values(
        ConfigCase{"DescriptiveLabels",
                   "path: models/tree\ntrees: 10\nmax_variance: 800\ncluster_ratio: 1.5\nrefine_ratio: 5\n"
                   "stride: 3\nmax_distance: 1800\nhead_threshold: 300\n",
                   full},
        ConfigCase{"LetterLabels", "x models/tree x 10 x 800 x 1.5 x 5 x 3 x 1800 x 300", full},
        ConfigCase{"PunctuationLabelsOverManyLines", "#\nmodels/tree\n-\n10\n\t:\n800 ; 1.5 ;\n5 ?? 3 ! 1800 . 300\n",
                   full},
        ConfigCase{"TrailingTextIgnored", "a models/tree b 10 c 800 d 1.5 e 5 f 3 g 1800 h 300 i 7 extra words", full},
        ConfigCase{"TwoWordLabelStopsTheReading", "path: models/tree\ntree count: 10\nmax: 800\n",
                   {"models/tree", 0, 1000.0f, 1.0f, 6.0f, 5, 0, 400}},
        ConfigCase{"FractionInIntegerPosition",
                   "a models/tree b 10 c 800 d 1.5 e 5 stride: 7.5 g 1800 h 300",
                   {"models/tree", 10, 800.0f, 1.5f, 5.0f, 7, 0, 400}},
        ConfigCase{"ShortFile", "a models/tree b 10 c", {"models/tree", 10, 1000.0f, 1.0f, 6.0f, 5, 0, 400}},
        ConfigCase{"Empty", "", defaults},
        ConfigCase{"SignsAndExponents", "a p b -2 c 1e3 d +0.5 e -6 f -1 g -5 h -20",
                   {"p", -2, 1000.0f, 0.5f, -6.0f, -1, -5, -20}},
        ConfigCase{"IntegerOverflowStops", "a p b 99999999999 c 800", {"p", 0, 1000.0f, 1.0f, 6.0f, 5, 0, 400}}),
    [](const testing::TestParamInfo<ConfigCase>& info) { return std::string(info.param.name); });

// "oops" is no integer, so the distance stays 1234, and the head threshold stays 99 although "h 5"
// follows. Both differ from the defaults 0 and 400, so a reset to defaults would show.
TEST(ConfigValues, FailedReadKeepsEarlierValuesOfASecondStart) {
    TrackerParams before;
    before.maxDistance = 1234;
    before.headThreshold = 99;
    const TrackerParams p = read("a q b 3 c 10 d 2 e 3 f 4 g oops h 5", before);
    EXPECT_EQ(fieldsOf(p), (Fields{"q", 3, 10.0f, 2.0f, 3.0f, 4, 1234, 99}));
}

TEST(ParameterSummary, ByteForByte) {
    TrackerParams p;
    p.treePathPrefix = "models/tree";
    p.treeCount = 10;
    p.stride = 5;
    p.maxDistance = 1800;
    p.headThreshold = 400;
    std::ostringstream out;
    printParameterSummary(out, p);
    EXPECT_EQ(out.str(),
              "\n------------------------------------\n\n"
              "Estimation:       \n"
              "Trees:            10 models/tree\n"
              "Stride:           5\n"
              "Max Variance:     1000\n"
              "Max Distance:     1800\n"
              "Head Threshold:   400\n"
              "\n------------------------------------\n\n");
    // A fraction must appear as it is; the 1000 above would look the same if the variance were
    // printed as an integer.
    p.maxVariance = 812.5f;
    std::ostringstream fraction;
    printParameterSummary(fraction, p);
    EXPECT_THAT(fraction.str(), testing::HasSubstr("Max Variance:     812.5\n"));
}

TEST(ReadConfigFile, ReadsTheFileThenPrintsTheSummaryAndMakesTheStrideUsable) {
    TempDir dir;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before readConfigFile opens it.
    std::ofstream(dir.file("t.cfg")) << "p models/tree n 2 v 900 c 1 r 6 s 0 d 1500 h 100";
    const TrackerParams saved = trackerParams;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    readConfigFile(dir.file("t.cfg").c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    const TrackerParams read = trackerParams;
    // Restored before the checks, so later tests in the same process do not inherit these
    // settings.
    trackerParams = saved;
    EXPECT_THAT(out, testing::HasSubstr("Stride:           0\n"));  // the summary shows the value as read
    EXPECT_THAT(out, testing::HasSubstr("Trees:            2 models/tree\n"));
    EXPECT_EQ(read.stride, 1);
    EXPECT_THAT(err, testing::HasSubstr("stride 0 is below 1"));
}

// The death test runs the call in a child process. An exit status keeps its low eight bits, so -1
// arrives as 255.
TEST(ReadConfigFile, MissingFileEndsTheProcessWithMinusOne) {
    EXPECT_EXIT(readConfigFile("no/such/kestrune.cfg"), testing::ExitedWithCode(255),
                "^File not found no/such/kestrune.cfg\n$");
}

}  // namespace
