// Malformed tree files: the tools exit 1 naming the file and the fault, and the starting
// entry points return 1 after "could not read forest!". Nothing crashes.
#include <filesystem>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <jni.h>

#include "support/fake_jni_env.h"
#include "support/malformed_files.h"
#include "support/tool_run.h"

extern "C" {
// extern "C" symbols carry no parameter types, so a declaration here that differs from the
// definition would still link and pass wrong arguments.
JNIEXPORT jint JNICALL Java_orvel_kestrune_Kestrune_init(JNIEnv*, jobject, jboolean, jstring, jint, jint, jfloat, jint,
                                                         jint, jint, jint);
JNIEXPORT jint JNICALL Java_orvel_kestrune_Kestrune_initConfig(JNIEnv*, jobject, jboolean, jstring);
}

namespace {

using ::testing::HasSubstr;

// firstTree is a function so that the bytes are built when SetUp calls it, not while the static
// table is initialised.
struct TreeCase {
    const char* name;
    std::function<std::string()> firstTree;  // bytes of tree000.data
    const char* fault;                       // part of the loader's message
};

std::string valid() { return treeFileBytes(validTree()); }

// Changes an otherwise valid tree before it is turned into bytes, so a refusal can be put down to
// that change.
std::string withTree(const std::function<void(RawTree&)>& change) {
    RawTree t = validTree();
    change(t);
    return treeFileBytes(t);
}

// gtest finds this overload through the namespace of TreeCase and prints the case name in place of
// the raw bytes of the struct.
void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

// The faults are chosen to reach different checks. Depth 40 is refused for its value, while 29
// gets past that check and fails because the file is too short for it. leaf_records_missing keeps
// 20 + 3 * 52 = 176 bytes. Leaf index 2 is the first one past the two leaves, 0 and 1.
// split_without_children copies the split at node 0 over node 1, which has no nodes below it.
const TreeCase treeCases[] = {
    {"empty_file", [] { return std::string(); }, "header"},
    {"ends_inside_header", [] { return valid().substr(0, 11); }, "header"},
    {"one_byte_short", [] { return valid().substr(0, valid().size() - 1); }, "its header needs"},
    {"leaf_records_missing", [] { return valid().substr(0, 20 + 3 * 52); }, "its header needs"},
    {"negative_depth", [] { return withTree([](RawTree& t) { t.depth = -1; }); }, "depth -1"},
    {"depth_too_large", [] { return withTree([](RawTree& t) { t.depth = 40; }); }, "depth 40"},
    {"depth_beyond_file", [] { return withTree([](RawTree& t) { t.depth = 29; }); }, "its header needs"},
    {"negative_leaf_count", [] { return withTree([](RawTree& t) { t.leafCount = -2; }); }, "negative"},
    {"huge_leaf_count", [] { return withTree([](RawTree& t) { t.leafCount = 0x7fffffff; }); }, "its header needs"},
    {"zero_patch_width", [] { return withTree([](RawTree& t) { t.patchWidth = 0; }); }, "patch size"},
    {"leaf_index_past_leaves", [] { return withTree([](RawTree& t) { t.nodes[2].leafIndex = 2; }); }, "leaf index 2"},
    {"negative_leaf_index", [] { return withTree([](RawTree& t) { t.nodes[1].leafIndex = -5; }); }, "leaf index -5"},
    {"channel_that_does_not_exist", [] { return withTree([](RawTree& t) { t.nodes[0].channel = 1; }); }, "channel 1"},
    {"rectangle_outside_patch", [] { return withTree([](RawTree& t) { t.nodes[0].x2 = 18; }); }, "outside the 20x20 patch"},
    {"negative_rectangle_width", [] { return withTree([](RawTree& t) { t.nodes[0].w1 = -3; }); }, "outside the 20x20 patch"},
    {"split_without_children",
     [] { return withTree([](RawTree& t) { t.nodes[1] = t.nodes[0]; }); }, "without children"},
    {"leaf_mean_not_finite",
     [] { return withTree([](RawTree& t) { t.leaves[1].mean[0] = std::numeric_limits<float>::infinity(); }); },
     "not finite"},
};

// Puts a malformed first tree beside a valid second one and a valid frame, so tree000.data is the
// one input that can cause the failure. The second tree also shows whether loading goes on after a
// fault.
class BadTreeFile : public ::testing::TestWithParam<TreeCase> {
protected:
    void SetUp() override {
        writeFile(dir.path("tree000.data"), GetParam().firstTree());
        writeFile(dir.path("tree001.data"), valid());
        writeValidFrame(dir.path("frame.png"));
    }
    ScratchDir dir;
};

TEST_P(BadTreeFile, EstimateToolExitsOneNamingTheFileAndTheFault) {
    // --forest takes a path prefix: "tree" becomes tree000.data and tree001.data.
    const ToolRun r = runTool("kestrune-estimate", "--forest " + dir.path("tree") + " --trees 2 " + dir.path("frame.png"),
                              dir.path());
    // A crash also ends the tool without success, so signals and sanitizer reports are ruled out
    // apart from the exit code.
    EXPECT_FALSE(r.signalled);
    EXPECT_FALSE(r.sanitizerReport()) << r.err;
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "") << "no result line for a forest that did not load";
    EXPECT_THAT(r.err, HasSubstr(dir.path("tree000.data") + ": "));
    EXPECT_THAT(r.err, HasSubstr(GetParam().fault));
}

TEST_P(BadTreeFile, InitReturnsOneAfterCouldNotReadForest) {
    FakeJni jni;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The arguments after the prefix stand in the order of the forest.cfg lines in the next test,
    // from the tree count 2 to the final 400.
    const jint result = Java_orvel_kestrune_Kestrune_init(jni.env(), nullptr, JNI_FALSE, jni.newString(dir.path("tree")),
                                                          2, 1000, 1.0f, 6, 5, 1300, 400);
    // Both captures end before the first EXPECT, because gtest reports failures on stdout and the
    // capture would swallow them.
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 1);
    EXPECT_THAT(err, HasSubstr(GetParam().fault));
    EXPECT_THAT(err, HasSubstr("could not read forest!\n"));
    // Every tree is still attempted, each with its progress line.
    EXPECT_THAT(out, HasSubstr("Load Tree (BIN) " + dir.path("tree000.data") + " "));
    EXPECT_THAT(out, HasSubstr("Load Tree (BIN) " + dir.path("tree001.data") + "  done "));
}

TEST_P(BadTreeFile, InitConfigReturnsOneAfterTheSummary) {
    // The two ratio lines share a key and differ in position: 1.0 comes first, then 6, as in the
    // arguments of init.
    writeFile(dir.path("forest.cfg"), "trees " + dir.path("tree") +
                                          "\nnumber 2\nvariance 800\nratio 1.0\nratio 6\nstride 5\nd 1300\nt 400\n");
    FakeJni jni;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const jint result =
        Java_orvel_kestrune_Kestrune_initConfig(jni.env(), nullptr, JNI_FALSE, jni.newString(dir.path("forest.cfg")));
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 1);
    EXPECT_THAT(err, HasSubstr("could not read forest!\n"));
    // A missing summary makes the left find return npos, the largest size_t, so the comparison
    // fails in that case too.
    EXPECT_LT(out.find("Trees:            2 " + dir.path("tree")), out.find("Load Tree (BIN)"))
        << "the summary comes before the first tree";
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BadTreeFile, ::testing::ValuesIn(treeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BadTreeFiles, MissingFileAndDirectoryInsteadOfFile) {
    ScratchDir dir;
    writeValidFrame(dir.path("frame.png"));
    // A directory takes the name of the tree file, so the path exists but cannot be read as a
    // tree. The second run covers a path that does not exist.
    std::filesystem::create_directories(dir.path("tree000.data"));
    ToolRun r = runTool("kestrune-estimate", "--forest " + dir.path("tree") + " --trees 1 " + dir.path("frame.png"),
                        dir.path());
    EXPECT_FALSE(r.signalled);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("not a regular file"));

    r = runTool("kestrune-estimate", "--forest " + dir.path("none") + " --trees 1 " + dir.path("frame.png"), dir.path());
    EXPECT_FALSE(r.signalled);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr(dir.path("none000.data") + ": no such tree file"));
}

TEST(BadTreeFiles, LaterTreeWithALargerPatchThanTheFirst) {
    ScratchDir dir;
    writeValidFrame(dir.path("frame.png"));
    writeFile(dir.path("tree000.data"), valid());
    // The first tree's patch is 20 wide and this one's 40. The fault lies between the two files,
    // so it shows only once the first tree's size is known.
    writeFile(dir.path("tree001.data"), withTree([](RawTree& t) { t.patchWidth = 40; }));
    const ToolRun r = runTool("kestrune-estimate", "--forest " + dir.path("tree") + " --trees 2 " + dir.path("frame.png"),
                              dir.path());
    EXPECT_FALSE(r.signalled);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("larger than the first tree's"));
}

// The control for the cases above: if the unchanged fixture did not load, their failures would say
// nothing about the single change each one makes.
TEST(BadTreeFiles, TheValidFixtureLoads) {
    ScratchDir dir;
    writeValidFrame(dir.path("frame.png"));
    writeFile(dir.path("tree000.data"), valid());
    const ToolRun r = runTool("kestrune-estimate", "--forest " + dir.path("tree") + " --trees 1 --max-distance 1300 " +
                                                       dir.path("frame.png"),
                              dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("\"votes\":"));
}

}  // namespace
