/*
 * Checks how numbered tree files become a forest, both through RegressionForest and through
 * PoseEstimator. A test that needs files writes single-leaf trees into a temporary directory, runs
 * the load inside capture, then compares the result with the text on each stream. Progress lines
 * and fault messages are compared word for word, so a change of wording in the loader shows up
 * here.
 */
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "estimation/pose_estimator.h"
#include "forest/regression_forest.h"
#include "forest/tree_files.h"

namespace {

using ::testing::HasSubstr;

struct Captured {
    bool ok = false;
    std::string out;
    std::string err;
};

// Runs a load with both standard streams redirected. GoogleTest allows one capture per stream at a
// time, so both must be fetched before the next call.
template <typename F>
Captured capture(F&& run) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Captured c;
    c.ok = run();
    c.out = testing::internal::GetCapturedStdout();
    c.err = testing::internal::GetCapturedStderr();
    return c;
}

// Writes a valid one-leaf tree with a square patch. The marker becomes the first value of the
// leaf's mean and tells afterwards which file a slot was filled from.
void writeTree(const std::string& path, int patchSize, float marker) {
    writeBytes(path, treeFileBytes(singleLeafTree(makeLeaf(1.0f, {marker}, 0.0f), patchSize)));
}

TEST(ForestLoading, ReadsNumberedFilesInOrder) {
    TempDir dir;
    const std::string prefix = dir.file("tree");
    for (int i = 0; i < 3; ++i) writeTree(prefix + "00" + std::to_string(i) + ".data", 4, static_cast<float>(i));
    RegressionForest forest(3);
    Captured c = capture([&] { return forest.loadTrees(prefix.c_str()); });
    EXPECT_TRUE(c.ok);
    EXPECT_EQ(c.out, "Load Tree (BIN) " + prefix + "000.data  done \nLoad Tree (BIN) " + prefix +
                         "001.data  done \nLoad Tree (BIN) " + prefix + "002.data  done \n");
    ASSERT_EQ(forest.trees.size(), 3u);
    // Slot i must hold marker i, which ties the slot order to the file numbers.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(forest.trees[i]->leaves[0].mean.at<float>(0), static_cast<float>(i));
}

// The overall result is false, yet tree 2 after the gap is still read and kept.
TEST(ForestLoading, MissingMiddleTreeStillAttemptsEveryTree) {
    TempDir dir;
    const std::string prefix = dir.file("tree");
    writeTree(prefix + "000.data", 4, 0);
    writeTree(prefix + "002.data", 4, 2);
    RegressionForest forest(3);
    Captured c = capture([&] { return forest.loadTrees(prefix.c_str()); });
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.out, "Load Tree (BIN) " + prefix + "000.data  done \nLoad Tree (BIN) " + prefix +
                         "001.data failed\nLoad Tree (BIN) " + prefix + "002.data  done \n");
    ASSERT_NE(forest.trees[2], nullptr);
    EXPECT_EQ(forest.trees[2]->leaves.size(), 1u);
}

// With no slots to fill, the useless prefix is not touched and the load counts as a success.
TEST(ForestLoading, EmptyForestReadsNothing) {
    RegressionForest forest(0);
    Captured c = capture([&] { return forest.loadTrees("no/such/prefix"); });
    EXPECT_TRUE(c.ok);
    EXPECT_EQ(c.out, "");
}

TEST(ForestLoading, FileNamesPadToThreeDigitsAndGrowBeyond) {
    struct Case {
        const char* prefix;
        int number;
        const char* name;
    };
    // Three digits are a minimum width: 7 becomes 007, while 1000 keeps its four digits. An empty
    // prefix leaves just the number and the ending.
    for (Case c : {Case{"models/tree", 0, "models/tree000.data"}, Case{"models/tree", 7, "models/tree007.data"},
                   Case{"models/tree", 1000, "models/tree1000.data"}, Case{"", 42, "042.data"}}) {
        std::string name = "unchanged";
        EXPECT_TRUE(treeFileName(c.prefix, c.number, name));
        EXPECT_EQ(name, c.name);
    }
}

TEST(ForestLoading, PrefixTooLongForAFileNameIsRefused) {
    // The name adds eight characters, as in "000.data", so it reaches PATH_MAX with no place left
    // for the terminating null.
    const std::string prefix(PATH_MAX - 8, 'p');  // room for the last name's digits but not ".data"
    std::string name = "unchanged";
    EXPECT_FALSE(treeFileName(prefix.c_str(), 0, name));
    EXPECT_EQ(name, "unchanged");
    RegressionForest forest(2);
    Captured c = capture([&] { return forest.loadTrees(prefix.c_str()); });
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.out, "");
    EXPECT_THAT(c.err, HasSubstr("too long"));
}

TEST(ForestLoading, LaterTreeWithLargerPatchIsRefused) {
    struct Case {
        int secondPatch;
        bool ok;
    };
    // The first tree's 4x4 patch sets the limit: an equal or smaller second patch passes, a 5x5
    // one does not.
    for (Case k : {Case{4, true}, Case{3, true}, Case{5, false}}) {
        TempDir dir;
        const std::string prefix = dir.file("tree");
        writeTree(prefix + "000.data", 4, 0);
        writeTree(prefix + "001.data", k.secondPatch, 1);
        RegressionForest forest(2);
        Captured c = capture([&] { return forest.loadTrees(prefix.c_str()); });
        EXPECT_EQ(c.ok, k.ok) << "second patch " << k.secondPatch;
        if (!k.ok) {
            EXPECT_THAT(c.err, HasSubstr(prefix + "001.data: patch 5x5 is larger than the first tree's 4x4"));
        }
    }
}

TEST(ForestLoading, ProgressLinesGoToTheGivenStreamAndFaultsStayOnStandardError) {
    TempDir dir;
    const std::string prefix = dir.file("tree");
    writeTree(prefix + "000.data", 4, 0);
    // Five bytes end inside the 20-byte header, so this file opens but cannot be a tree.
    writeBytes(prefix + "002.data", {'s', 'h', 'o', 'r', 't'});
    std::ostringstream progress;
    PoseEstimator estimator;
    Captured c = capture([&] { return estimator.loadForest(prefix.c_str(), 3, progress); });
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.out, "");
    // The missing file reports "failed", while the short one reports "done" and is refused only by
    // the message on standard error.
    EXPECT_EQ(progress.str(), "Load Tree (BIN) " + prefix + "000.data  done \nLoad Tree (BIN) " + prefix +
                                  "001.data failed\nLoad Tree (BIN) " + prefix + "002.data  done \n");
    EXPECT_THAT(c.err, HasSubstr(prefix + "002.data: "));
    EXPECT_THAT(c.err, testing::Not(HasSubstr("Load Tree")));
}

class LoadForestCount : public testing::TestWithParam<int> {};

TEST_P(LoadForestCount, OutsideTheAcceptedRangeIsRefused) {
    PoseEstimator estimator;
    Captured c = capture([&] { return estimator.loadForest("no/such/prefix", GetParam()); });
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.out, "");
    EXPECT_THAT(c.err, HasSubstr("tree count " + std::to_string(GetParam()) + " is outside 1..100000"));
    EXPECT_EQ(estimator.forest(), nullptr);
}

// The values are the two just below the range, one past maxTreeCount, and the largest 32-bit int.
INSTANTIATE_TEST_SUITE_P(Counts, LoadForestCount, testing::Values(-1, 0, maxTreeCount + 1, 0x7fffffff));

TEST(LoadForest, CreatesAForestOfTreeCountSlots) {
    TempDir dir;
    const std::string prefix = dir.file("t");
    writeTree(prefix + "000.data", 4, 0);
    writeTree(prefix + "001.data", 4, 1);
    PoseEstimator estimator;
    Captured c = capture([&] { return estimator.loadForest(prefix.c_str(), 2); });
    EXPECT_TRUE(c.ok);
    ASSERT_NE(estimator.forest(), nullptr);
    EXPECT_EQ(estimator.forest()->trees.size(), 2u);
}

}  // namespace
