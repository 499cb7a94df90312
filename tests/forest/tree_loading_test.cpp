/*
 * Checks the reading of one binary tree file, from intact files to damaged ones. sampleTree is the
 * common starting point: it is turned into bytes, possibly altered, written to a temporary
 * directory and read back through load. Intact files must return every field, and files with a
 * chosen fault must be refused with one message naming it. The last test damages bytes at random
 * and runs descents on whatever still loads. The byte offsets used here rest on a 20-byte header,
 * 52 bytes per node and 36 per leaf.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "forest/tree_descent.h"
#include "forest/tree_files.h"

namespace {

using ::testing::HasSubstr;

// A depth-2 tree: root and node 1 split, node 2 is leaf 2, nodes 3 and 4 are leaves 0 and 1,
// nodes 5 and 6 are unreachable.
RegressionTree sampleTree() {
    RegressionTree t;
    t.depth = 2;
    t.nodeCount = 7;
    t.patchWidth = 10;
    t.patchHeight = 8;
    t.extraHeaderWord = 77;
    t.nodes.resize(7);
    // The rectangles touch the edge of the 10x8 patch without crossing it: 2 + 6 = 8 and 4 + 4 = 8
    // downwards, 3 + 7 = 10 across. A limit check that is too strict by one would refuse this
    // tree.
    t.nodes[0] = {-1, 1, 2, 3, 4, 5, 6, 7, 4, 0, -12};
    // The second rectangle is the patch's last pixel, at (9, 7).
    t.nodes[1] = {-1, 0, 0, 9, 7, 1, 1, 1, 1, 0, 300};
    t.nodes[2].leafIndex = 2;
    t.nodes[3].leafIndex = 0;
    t.nodes[4].leafIndex = 1;
    // The rectangles and channel here would be refused in a reachable node, as would leaf index
    // 1234 in node 6. The sample loads only while the checks leave unreachable nodes alone.
    t.nodes[5] = {-1, 900, 900, 900, 900, 900, 900, 900, 900, 5, 0};  // never reached
    t.nodes[6].leafIndex = 1234;                                     // never reached
    t.leaves = {makeLeaf(1.0f, {1, 2, 3, 4, 5, 6}, 10.0f), makeLeaf(0.5f, {-1, -2, -3, -4, -5, -6}, 20.5f),
                makeLeaf(0.25f, {0.5f, 0, 0, 0, 0, 90}, 1e6f)};
    t.leafCount = 3;
    return t;
}

struct LoadOutcome {
    bool ok = false;
    std::string out;
    std::string err;
};

// Loads one tree with both streams captured, and fetches both texts so that the next call can
// start a new capture.
LoadOutcome load(const std::string& path, RegressionTree& tree) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    LoadOutcome o;
    o.ok = loadTree(path.c_str(), tree);
    o.out = testing::internal::GetCapturedStdout();
    o.err = testing::internal::GetCapturedStderr();
    return o;
}

// Compares a tree with its loaded copy, which must be passed second because only b's leaf means
// have their shape checked. Floats are compared exactly, as the file stores their bits unrounded.
void expectSameTree(const RegressionTree& a, const RegressionTree& b) {
    EXPECT_EQ(a.depth, b.depth);
    EXPECT_EQ(a.nodeCount, b.nodeCount);
    EXPECT_EQ(a.leafCount, b.leafCount);
    EXPECT_EQ(a.patchWidth, b.patchWidth);
    EXPECT_EQ(a.patchHeight, b.patchHeight);
    EXPECT_EQ(a.extraHeaderWord, b.extraHeaderWord);
    // A size mismatch leaves this function at once, before the loop could index past the shorter
    // array. It does not end the calling test.
    ASSERT_EQ(a.nodes.size(), b.nodes.size());
    for (size_t i = 0; i < a.nodes.size(); ++i) {
        const TreeNode &x = a.nodes[i], &y = b.nodes[i];
        EXPECT_EQ(std::vector<int32_t>({x.leafIndex, x.x1, x.y1, x.x2, x.y2, x.w1, x.h1, x.w2, x.h2, x.channel, x.threshold}),
                  std::vector<int32_t>({y.leafIndex, y.x1, y.y1, y.x2, y.y2, y.w1, y.h1, y.w2, y.h2, y.channel, y.threshold}))
            << "node " << i;
    }
    ASSERT_EQ(a.leaves.size(), b.leaves.size());
    for (size_t i = 0; i < a.leaves.size(); ++i) {
        EXPECT_EQ(a.leaves[i].foregroundProbability, b.leaves[i].foregroundProbability);
        EXPECT_EQ(a.leaves[i].variance, b.leaves[i].variance);
        ASSERT_EQ(b.leaves[i].mean.rows, 6);
        ASSERT_EQ(b.leaves[i].mean.cols, 1);
        ASSERT_EQ(b.leaves[i].mean.type(), CV_32FC1);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(a.leaves[i].mean.at<float>(k), b.leaves[i].mean.at<float>(k));
    }
}

TEST(TreeLoading, WellFormedFileLoadsEveryFieldWithProgressLine) {
    TempDir dir;
    const std::string path = dir.file("tree000.data");
    writeBytes(path, treeFileBytes(sampleTree()));
    RegressionTree loaded;
    LoadOutcome o = load(path, loaded);
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.out, "Load Tree (BIN) " + path + "  done \n");
    EXPECT_EQ(o.err, "");
    expectSameTree(sampleTree(), loaded);
}

TEST(TreeLoading, FileSizeFollowsDepthAndLeafCount) {
    struct Case {
        int depth;
        int leaves;
        size_t bytes;
        bool usable;
    };
    // Without leaves the root's leaf index 0 names nothing, a fault found at load time.
    for (Case c : {Case{0, 1, 108, true}, Case{2, 1, 20 + 364 + 36, true}, Case{15, 1, 20 + 52 * 65535 + 36, true},
                   Case{0, 0, 72, false}}) {
        RegressionTree t;
        t.depth = c.depth;
        t.patchWidth = t.patchHeight = 4;
        t.nodes.assign((size_t{1} << (c.depth + 1)) - 1, TreeNode{});
        // Leaf index 0 everywhere makes the root itself a leaf, so no split below it matters even
        // at depth 15.
        for (TreeNode& n : t.nodes) n.leafIndex = 0;
        for (int i = 0; i < c.leaves; ++i) t.leaves.push_back(makeLeaf(1.0f, {}, 0.0f));
        const std::vector<char> bytes = treeFileBytes(t);
        EXPECT_EQ(bytes.size(), c.bytes) << "depth " << c.depth;
        TempDir dir;
        const std::string path = dir.file("t.data");
        writeBytes(path, bytes);
        RegressionTree loaded;
        LoadOutcome o = load(path, loaded);
        EXPECT_EQ(o.ok, c.usable) << "depth " << c.depth;
        // The node count is expected even from the refused tree, whereas its node array is checked
        // only after a successful load.
        EXPECT_EQ(loaded.nodeCount, static_cast<int>((size_t{1} << (c.depth + 1)) - 1)) << "depth " << c.depth;
        if (c.usable) {
            EXPECT_EQ(loaded.nodes.size(), static_cast<size_t>(loaded.nodeCount));
        }
    }
}

// The size computed from the header is a minimum. The OneByteShort case below covers the other
// side of that limit.
TEST(TreeLoading, BytesAfterTheLastLeafAreIgnored) {
    TempDir dir;
    const std::string path = dir.file("t.data");
    std::vector<char> bytes = treeFileBytes(sampleTree());
    bytes.insert(bytes.end(), {'x', 'y', 'z', 0, 1});
    writeBytes(path, bytes);
    RegressionTree loaded;
    EXPECT_TRUE(load(path, loaded).ok);
    expectSameTree(sampleTree(), loaded);
}

TEST(TreeLoading, SkippedWordsMayHoldAnything) {
    TempDir dir;
    const std::string path = dir.file("t.data");
    std::vector<char> bytes = treeFileBytes(sampleTree());
    // A node record is 52 bytes, of which the eleven fields take 44. The two words before them, at
    // 20 and 24 for node 0, are the skipped ones.
    for (size_t node = 0; node < 7; ++node) {
        setInt(bytes, 20 + 52 * node, -99);
        setInt(bytes, 24 + 52 * node, 0x7fffffff);
    }
    // Word 0 of a leaf is skipped too; its probability starts at word 1.
    for (size_t leaf = 0; leaf < 3; ++leaf) setInt(bytes, leafWordOffset(7, leaf, 0), 12345);
    writeBytes(path, bytes);
    RegressionTree loaded;
    EXPECT_TRUE(load(path, loaded).ok);
    expectSameTree(sampleTree(), loaded);
}

// A file that cannot be opened ends its progress line with "failed", and the tree passed in stays
// empty.
TEST(TreeLoading, MissingFilePrintsFailed) {
    TempDir dir;
    const std::string path = dir.file("absent.data");
    RegressionTree loaded;
    LoadOutcome o = load(path, loaded);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.out, "Load Tree (BIN) " + path + " failed\n");
    EXPECT_TRUE(loaded.nodes.empty());
    EXPECT_TRUE(loaded.leaves.empty());
}

// Each case damages the sample tree's bytes; the load must fail with the normal progress
// line and a message naming the file and the fault.
struct Damage {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    // Changes the bytes in place and may shorten them. A plain function pointer suffices because
    // the lambdas capture nothing.
    void (*apply)(std::vector<char>&);
    const char* fault;  // part of the standard-error message
};

// Header words sit at byte 0 (depth), 4 (leaf count), 8 (patch width) and 12 (patch height). Depth
// 29 is a permitted depth that fails on file size, while depth 31 would need 2^32 - 1 nodes, more
// than an int32 holds. In node 1 a width of 2 at x = 9 ends at 11, past 10; in node 0 a height of
// 5 at y = 4 ends at 9, past 8. Node 4 is on the last level, so its children would be 9 and 10 in
// an array of 7.
const Damage damages[] = {
    {"OneByteShort", [](std::vector<char>& b) { b.pop_back(); }, "bytes, its header needs"},
    {"EndsInHeader", [](std::vector<char>& b) { b.resize(13); }, "header"},
    {"EmptyFile", [](std::vector<char>& b) { b.clear(); }, "header"},
    {"NegativeDepth", [](std::vector<char>& b) { setInt(b, 0, -1); }, "depth -1"},
    {"HugeDepth", [](std::vector<char>& b) { setInt(b, 0, 40); }, "depth 40"},
    {"DepthBeyondFileSize", [](std::vector<char>& b) { setInt(b, 0, 29); }, "its header needs"},
    {"NodeCountOverflowsInt32", [](std::vector<char>& b) { setInt(b, 0, 31); }, "depth 31"},
    {"NegativeLeafCount", [](std::vector<char>& b) { setInt(b, 4, -3); }, "leaf count -3"},
    {"HugeLeafCount", [](std::vector<char>& b) { setInt(b, 4, 0x7fffffff); }, "its header needs"},
    {"ZeroPatchWidth", [](std::vector<char>& b) { setInt(b, 8, 0); }, "patch size"},
    {"NegativePatchHeight", [](std::vector<char>& b) { setInt(b, 12, -80); }, "patch size"},
    {"LeafIndexPastLeafCount", [](std::vector<char>& b) { setInt(b, nodeFieldOffset(3, 0), 3); }, "node 3: leaf index 3"},
    {"NegativeLeafIndex", [](std::vector<char>& b) { setInt(b, nodeFieldOffset(2, 0), -2); }, "node 2: leaf index -2"},
    {"SecondChannel", [](std::vector<char>& b) { setInt(b, nodeFieldOffset(1, 9), 1); }, "node 1: channel 1"},
    {"RectangleBeyondPatchWidth", [](std::vector<char>& b) { setInt(b, nodeFieldOffset(1, 7), 2); }, "node 1: a rectangle"},
    {"RectangleBeyondPatchHeight", [](std::vector<char>& b) { setInt(b, nodeFieldOffset(0, 8), 5); }, "node 0: a rectangle"},
    {"NegativeRectangleOffset", [](std::vector<char>& b) { setInt(b, nodeFieldOffset(0, 2), -1); }, "node 0: a rectangle"},
    {"NegativeRectangleWidth", [](std::vector<char>& b) { setInt(b, nodeFieldOffset(0, 7), -7); }, "node 0: a rectangle"},
    {"OffsetPlusWidthOverflows", [](std::vector<char>& b) {
         // Offset and width are both the largest int32. Their sum wraps to -2 in 32 bits, which a
         // plain comparison with the patch width would let through.
         setInt(b, nodeFieldOffset(0, 1), 0x7fffffff);
         setInt(b, nodeFieldOffset(0, 5), 0x7fffffff);
     }, "node 0: a rectangle"},
    {"SplitNodeWithoutChildren", [](std::vector<char>& b) { setInt(b, nodeFieldOffset(4, 0), -1); }, "node 4: split node"},
    {"NanProbability", [](std::vector<char>& b) { setFloat(b, leafWordOffset(7, 0, 1), std::nanf("")); }, "leaf 0"},
    {"InfiniteMean", [](std::vector<char>& b) { setFloat(b, leafWordOffset(7, 1, 4), INFINITY); }, "leaf 1"},
    {"NanVariance", [](std::vector<char>& b) { setFloat(b, leafWordOffset(7, 2, 8), std::nanf("")); }, "leaf 2"},
};

// GoogleTest finds this through the namespace of Damage and prints the case's name in place of its
// raw contents.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class DamagedTreeFile : public testing::TestWithParam<Damage> {};

TEST_P(DamagedTreeFile, IsRefusedWithAMessage) {
    TempDir dir;
    const std::string path = dir.file("t.data");
    std::vector<char> bytes = treeFileBytes(sampleTree());
    GetParam().apply(bytes);
    writeBytes(path, bytes);
    RegressionTree loaded;
    LoadOutcome o = load(path, loaded);
    EXPECT_FALSE(o.ok);
    // "done" appears although the load fails: it does not say that the contents were accepted.
    EXPECT_EQ(o.out, "Load Tree (BIN) " + path + "  done \n");
    EXPECT_THAT(o.err, HasSubstr(path + ": "));
    EXPECT_THAT(o.err, HasSubstr(GetParam().fault));
    // One newline means one message, even where a case damages two fields.
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1);
}

INSTANTIATE_TEST_SUITE_P(Faults, DamagedTreeFile, testing::ValuesIn(damages),
                         [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// On Linux a directory can be opened for reading, so a failed open cannot be relied on to catch
// this.
TEST(TreeLoading, DirectoryIsRefused) {
    TempDir dir;
    RegressionTree loaded;
    LoadOutcome o = load(dir.file(""), loaded);
    EXPECT_FALSE(o.ok);
    EXPECT_THAT(o.err, HasSubstr("not a regular file"));
}

}  // namespace

namespace {

// Random damage to a valid file: every load either fails or yields a tree whose descents stay
// inside its arrays and its patch (the sanitizer build checks the reads).
class RandomlyDamagedTreeFile : public testing::TestWithParam<uint32_t> {};

// The generator is seeded from the parameter, so the same damage comes back on each run of a seed.
TEST_P(RandomlyDamagedTreeFile, NeverReadsOutsideTheTree) {
    std::mt19937 rng(GetParam());
    TempDir dir;
    const std::string path = dir.file("t.data");
    const std::vector<char> good = treeFileBytes(sampleTree());
    // At 14x12 the image leaves the undamaged 10x8 patch 5 * 5 = 25 positions.
    cv::Mat depth(12, 14, CV_32F);
    cv::randu(depth, 0.0f, 2000.0f);
    cv::Mat integral, mask, maskIntegral;
    cv::integral(depth, integral, CV_64F);
    cv::threshold(depth, mask, 10.0, 1.0, cv::THRESH_BINARY);
    cv::integral(mask, maskIntegral, CV_64F);
    const std::vector<cv::Mat> channels{integral};
    int loaded = 0;
    for (int attempt = 0; attempt < 60; ++attempt) {
        std::vector<char> bytes = good;
        const int damage = int(rng() % 4);
        // About one attempt in four also cuts the file, possibly down to nothing.
        if (damage == 0) bytes.resize(rng() % bytes.size());
        const int words = 1 + int(rng() % 4);
        // The size test keeps the modulo below from dividing by zero when fewer than four bytes
        // remain.
        for (int w = 0; w < words && bytes.size() >= 4; ++w) {
            const size_t at = (rng() % (bytes.size() / 4)) * 4;
            // Small values near the sample's own counts and patch sizes can pass some checks and
            // fail others; the extremes probe sign and overflow.
            const int32_t values[] = {-1, 0, 1, 2, 3, 7, 8, 10, 11, -2, 0x7fffffff, int32_t(0x80000000), int32_t(rng())};
            // 13 is the length of the array above and must change with it.
            setInt(bytes, at, values[rng() % 13]);
        }
        writeBytes(path, bytes);
        RegressionTree tree;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool ok = loadTree(path.c_str(), tree);
        // The text is not needed, but the capture has to end before the next attempt begins one.
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        if (!ok) {
            EXPECT_THAT(err, HasSubstr(path + ": "));
            continue;
        }
        ++loaded;
        // A loaded tree has a usable patch; place it at every position of the image.
        for (int y = 0; y + tree.patchHeight <= depth.rows; ++y)
            for (int x = 0; x + tree.patchWidth <= depth.cols; ++x) {
                // The patch size comes from the loaded tree, since damage may have changed it. A
                // patch larger than the image fits at no position, and the loops do nothing.
                const TreeLeaf& leaf = descendTree(tree, channels, maskIntegral, {x, y, tree.patchWidth, tree.patchHeight});
                // The returned reference must point into this tree's own leaf array.
                EXPECT_GE(&leaf, tree.leaves.data());
                EXPECT_LT(&leaf, tree.leaves.data() + tree.leaves.size());
            }
    }
    EXPECT_GT(loaded, 0);  // some damage hits unused words and still loads
}

// Seeds 1 to 4 with 60 attempts each give 240 damaged files.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomlyDamagedTreeFile, testing::Range(1u, 5u));

}  // namespace
