/*
 * Grows a regression tree one level at a time and stores it as a complete binary heap. trainTree
 * keeps one array of patch indices in which each open node owns a contiguous range. For a node
 * that may split, NodeSplitter draws random rectangle pairs, bins the patches' feature values
 * between thresholds and returns the cheapest Candidate; the range is then partitioned by that
 * test and its two parts become the children. Nodes and tests run in parallel, but random draws
 * depend only on the seed and heap index, and sums follow patch order, so the result is
 * repeatable.
 */
#include "train/tree_trainer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include "common/seeded_engine.h"
#include "train/split_statistics.h"

namespace {

struct NodeTest {
    PatchRect first, second;
    int threshold = 0;
};

// A default Candidate, with its infinite cost, means no usable split; trainTree makes a node a
// leaf whenever the cost it gets back is not finite.
struct Candidate {
    double cost = std::numeric_limits<double>::infinity();
    int order = std::numeric_limits<int>::max();  // breaks ties, so the result does not depend on scheduling
    NodeTest test;

    // A NaN cost never wins, as both comparisons are false. Thresholds of one test share the same
    // order, so among equal costs the lowest, tried first, stays.
    bool betterThan(const Candidate& o) const { return cost < o.cost || (cost == o.cost && order < o.order); }
};

struct OpenNode {
    int index = 0;  // heap index
    int level = 0;
    size_t begin = 0, end = 0;  // range in the patch order
};

// The sides are drawn first because the position's range depends on them: in a patch 80 wide, a
// width of 30 leaves x from 0 to 50. Reordering the draws would change the tests a seed produces.
PatchRect randomRectangle(std::mt19937_64& e, int patchW, int patchH, int minSide, int maxSide) {
    PatchRect r;
    r.width = std::uniform_int_distribution<int>(std::min(minSide, maxSide), std::min(maxSide, patchW))(e);
    r.height = std::uniform_int_distribution<int>(std::min(minSide, maxSide), std::min(maxSide, patchH))(e);
    r.x = std::uniform_int_distribution<int>(0, patchW - r.width)(e);
    r.y = std::uniform_int_distribution<int>(0, patchH - r.height)(e);
    return r;
}

double feature(const PatchSet& p, uint32_t index, const NodeTest& t) {
    return p.rectangleMean(index, t.first) - p.rectangleMean(index, t.second);
}

// One test's running state over the chunks of a node: its thresholds (chosen from the first
// chunk), the range of its values, and the statistics of the patches between its thresholds.
struct TestBins {
    std::vector<int> sorted;             // thresholds, ascending
    std::vector<SplitStatistics> bins;   // bins[b]: patches with exactly b thresholds at or below their value
    double lo = std::numeric_limits<double>::infinity(), hi = -std::numeric_limits<double>::infinity();
};

// Refers to the patches and settings without copying them, so both must outlive it. Its methods
// change no member, which lets one splitter serve all nodes of a level at once.
class NodeSplitter {
public:
    NodeSplitter(const PatchSet& p, const TreeSettings& s, uint64_t seed) : p_(p), s_(s), seed_(seed) {}

    Candidate best(const std::vector<uint32_t>& order, const OpenNode& node) const {
        // Seeding by heap index gives a node the same tests whichever thread takes it. All random
        // numbers are drawn before the parallel loops, so tasks never share the engine.
        std::mt19937_64 e = seededEngine(seed_, 1, static_cast<uint64_t>(node.index));
        const int maxSide = s_.maxRectangle > 0 ? s_.maxRectangle : std::max(1, std::min(p_.patchWidth, p_.patchHeight) / 2);
        std::vector<NodeTest> tests(static_cast<size_t>(s_.rectanglePairs));
        std::vector<double> fractions(tests.size() * static_cast<size_t>(s_.thresholds));
        for (NodeTest& t : tests) {
            t.first = randomRectangle(e, p_.patchWidth, p_.patchHeight, s_.minRectangle, maxSide);
            t.second = randomRectangle(e, p_.patchWidth, p_.patchHeight, s_.minRectangle, maxSide);
        }
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (double& f : fractions) f = unit(e);
        // Zero at the root and growing with depth: with lambda 5, level 5 gives 1 - exp(-1), about
        // 0.63.
        const double weight = 1.0 - std::exp(-node.level / s_.lambda);

        // The node's patches are read in chunks, in order, so that the feature values of all
        // nodes growing at once stay within the value memory; each test's statistics are summed
        // in patch order whatever the chunk size.
        const size_t n = node.end - node.begin, count = tests.size();
        const size_t chunk = chunkPatches(n, count);
        std::vector<float> values(count * std::min(n, chunk));
        std::vector<TestBins> bins(count);
        for (size_t first = 0; first < n; first += chunk) {
            const size_t m = std::min(chunk, n - first);
            computeValues(order, node.begin + first, m, tests, values);
            tbb::parallel_for(size_t{0}, count, [&](size_t k) {
                // The stride is this chunk's m, not `chunk`, because computeValues packs a shorter
                // last chunk more tightly into the same buffer.
                const float* v = &values[k * m];
                // Thresholds must exist before addToBins can use them, and later chunks keep the
                // same ones. For a node read in several chunks, valueMemoryMB therefore influences
                // which values they are drawn from.
                if (first == 0) chooseThresholds(v, m, &fractions[k * static_cast<size_t>(s_.thresholds)], bins[k]);
                addToBins(order, node.begin + first, v, m, bins[k]);
            });
        }
        return tbb::parallel_reduce(
            tbb::blocked_range<size_t>(0, count, 8), Candidate{},
            [&](const tbb::blocked_range<size_t>& range, Candidate best) {
                for (size_t k = range.begin(); k < range.end(); ++k) {
                    const Candidate c = bestThreshold(tests[k], bins[k], weight, static_cast<int>(k));
                    if (c.betterThan(best)) best = c;
                }
                return best;
            },
            [](const Candidate& a, const Candidate& b) { return b.betterThan(a) ? b : a; });
    }

private:
    // Patches per chunk for a node of n patches: its share of the value memory.
    size_t chunkPatches(size_t n, size_t count) const {
        // Patches whose values fit the memory: 2048 MB with 2000 tests of 4 bytes each gives about
        // 268,435. A node with a tenth of all patches gets about 26,843, so the shares of a
        // level's disjoint nodes add up to at most the budget.
        const double budget = s_.valueMemoryMB * 1048576.0 / (static_cast<double>(count) * sizeof(float));
        const double share = budget * static_cast<double>(n) / static_cast<double>(std::max<size_t>(1, p_.size()));
        // The floor also keeps the chunk from being 0, which would stop the loop in best from
        // advancing; many tiny nodes can exceed their share.
        return std::max<size_t>(64, static_cast<size_t>(share));
    }

    // Feature values of patches order[begin, begin + m), test-major. Each patch's integral is
    // built once for all tests and kept in cache while they are read; values are kept in
    // single precision.
    void computeValues(const std::vector<uint32_t>& order, size_t begin, size_t m, const std::vector<NodeTest>& tests,
                       std::vector<float>& values) const {
        const size_t count = tests.size();
        constexpr size_t block = 32;
        tbb::parallel_for(size_t{0}, (m + block - 1) / block, [&](size_t b) {
            const size_t first = b * block, last = std::min(m, first + block);
            // Holds one row per patch, filled while that patch's integral is at hand; the last
            // loop transposes the block into `values`. Each block writes only its own patch
            // positions, so the tasks need no lock.
            std::vector<float> local((last - first) * count);
            thread_local PatchIntegral integral;
            for (size_t i = first; i < last; ++i) {
                integral.build(p_, order[begin + i]);
                for (size_t k = 0; k < count; ++k)
                    local[(i - first) * count + k] = static_cast<float>(integral.rectangleMean(tests[k].first) -
                                                                        integral.rectangleMean(tests[k].second));
            }
            for (size_t k = 0; k < count; ++k)
                for (size_t i = first; i < last; ++i) values[k * m + i] = local[(i - first) * count + k];
        });
    }

    // Integer thresholds at the values of randomly chosen patches, so they follow the values'
    // distribution instead of its outliers.
    void chooseThresholds(const float* values, size_t m, const double* fractions, TestBins& t) const {
        for (int k = 0; k < s_.thresholds; ++k) {
            const size_t pick = std::min(m - 1, static_cast<size_t>(fractions[k] * static_cast<double>(m)));
            // Rounding up sends a picked value of 12.3 to the first child of threshold 13, while a
            // value of exactly 12 gives threshold 12 and goes to the second. The clamp keeps the
            // cast within int.
            const double v = std::ceil(static_cast<double>(values[pick]));
            t.sorted.push_back(static_cast<int>(std::clamp(v, -2.0e9, 2.0e9)));
        }
        std::sort(t.sorted.begin(), t.sorted.end());
        t.bins.assign(t.sorted.size() + 1, SplitStatistics{});
    }

    void addToBins(const std::vector<uint32_t>& order, size_t begin, const float* values, size_t m, TestBins& t) const {
        for (size_t i = 0; i < m; ++i) {
            const double v = values[i];
            t.lo = std::min(t.lo, v);
            t.hi = std::max(t.hi, v);
            // Counts the thresholds at or below v: with thresholds 3, 7, 7, a value of 2 lands in
            // bin 0, 3 in bin 1 and 7 in bin 3, leaving bin 2 empty.
            const size_t b = static_cast<size_t>(std::upper_bound(t.sorted.begin(), t.sorted.end(), v,
                                                                  [](double x, int th) { return x < th; }) -
                                                 t.sorted.begin());
            const uint32_t idx = order[begin + i];
            t.bins[b].add(p_.targets[idx], p_.isHead[idx] != 0);
        }
    }

    // Sweeps the ascending thresholds once: `left` gathers bins 0 to j and the other side is the
    // total minus `left`, so no patch is read again.
    Candidate bestThreshold(const NodeTest& test, const TestBins& t, double weight, int testIndex) const {
        Candidate best;
        if (!(t.hi > t.lo)) return best;
        SplitStatistics total;
        for (const SplitStatistics& b : t.bins) total.add(b);
        SplitStatistics left;
        for (size_t j = 0; j < t.sorted.size(); ++j) {
            left.add(t.bins[j]);  // values below sorted[j] go to the first child
            // Equal thresholds divide the patches identically, so only the last of a run is
            // costed. The bin has to join `left` before the skip, or later sums would miss it.
            if (j + 1 < t.sorted.size() && t.sorted[j + 1] == t.sorted[j]) continue;
            SplitStatistics right = total;
            right.count -= left.count;
            right.heads -= left.heads;
            for (int k = 0; k < 6; ++k) right.sum[k] -= left.sum[k];
            for (int k = 0; k < 12; ++k) right.squares[k] -= left.squares[k];
            if (left.count < s_.minLeafPatches || right.count < s_.minLeafPatches) continue;
            Candidate c;
            c.cost = splitCost(left, right, weight, s_.epsilon, s_.angleWeight);
            c.order = testIndex;
            c.test = test;
            c.test.threshold = t.sorted[j];
            if (c.betterThan(best)) best = c;
        }
        return best;
    }

    const PatchSet& p_;
    const TreeSettings& s_;
    uint64_t seed_;
};

SplitStatistics statisticsOf(const PatchSet& p, const std::vector<uint32_t>& order, const OpenNode& node) {
    SplitStatistics s;
    for (size_t i = node.begin; i < node.end; ++i) s.add(p.targets[order[i]], p.isHead[order[i]] != 0);
    return s;
}

}  // namespace

// Splits level by level, then numbers the leaves and fills the heap. Splits of a level are found
// in parallel, but a serial pass records them because it grows the shared vectors. An empty patch
// set gives a single leaf with probability 0 and variance noHeadVariance.
RegressionTree trainTree(const PatchSet& patches, const TreeSettings& settings, uint64_t seed, TreeReport* report) {
    RegressionTree tree;
    tree.patchWidth = patches.patchWidth;
    tree.patchHeight = patches.patchHeight;
    const NodeSplitter splitter(patches, settings, seed);

    std::vector<uint32_t> order(patches.size());
    std::iota(order.begin(), order.end(), 0u);
    std::vector<TreeNode> nodes(1);
    std::vector<std::pair<int, TreeLeaf>> leaves;  // heap index, leaf
    std::vector<OpenNode> level{{0, 0, 0, order.size()}};
    int deepest = 0;
    int headLeaves = 0;
    double spreadHeads = 0, angleSpread = 0, offsetSpread = 0;

    while (!level.empty()) {
        std::vector<Candidate> splits(level.size());
        std::vector<SplitStatistics> stats(level.size());
        std::vector<size_t> mids(level.size());
        // Nodes of a level own disjoint ranges of the patch order, so they split side by side.
        tbb::parallel_for(size_t{0}, level.size(), [&](size_t i) {
            const OpenNode& n = level[i];
            stats[i] = statisticsOf(patches, order, n);
            // A node ruled out here keeps its default infinite cost, so the return below and the
            // serial pass both treat it as a leaf, and its entry in `mids` is never read.
            const bool leaf = n.level >= settings.maxDepth || stats[i].count < settings.minPatches || stats[i].heads == 0;
            if (!leaf) splits[i] = splitter.best(order, n);
            if (!std::isfinite(splits[i].cost)) return;
            const NodeTest& t = splits[i].test;
            // Stable, so the order (and every later sum) is the same on any number of threads.
            auto mid = std::stable_partition(order.begin() + static_cast<std::ptrdiff_t>(n.begin),
                                             order.begin() + static_cast<std::ptrdiff_t>(n.end),
                                             [&](uint32_t idx) { return feature(patches, idx, t) < t.threshold; });
            mids[i] = static_cast<size_t>(mid - order.begin());
        });
        std::vector<OpenNode> next;
        for (size_t i = 0; i < level.size(); ++i) {
            const OpenNode& n = level[i];
            deepest = std::max(deepest, n.level);
            const size_t needed = static_cast<size_t>(2 * n.index + 3);
            if (std::isfinite(splits[i].cost)) {
                const NodeTest& t = splits[i].test;
                // Every write through this reference must come before the resize below, which can
                // move the vector's storage and leave the reference dangling.
                TreeNode& node = nodes[static_cast<size_t>(n.index)];
                node.leafIndex = -1;
                node.x1 = t.first.x;
                node.y1 = t.first.y;
                node.w1 = t.first.width;
                node.h1 = t.first.height;
                node.x2 = t.second.x;
                node.y2 = t.second.y;
                node.w2 = t.second.width;
                node.h2 = t.second.height;
                node.channel = 0;
                node.threshold = t.threshold;
                const size_t split = mids[i];
                if (nodes.size() < needed) nodes.resize(needed);
                next.push_back({2 * n.index + 1, n.level + 1, n.begin, split});
                next.push_back({2 * n.index + 2, n.level + 1, split, n.end});
            } else {
                nodes[static_cast<size_t>(n.index)].leafIndex = 0;  // numbered below
                TreeLeaf leaf;
                const SplitStatistics& s = stats[i];
                // With headLeafShare 0.9, 19 heads among 20 patches give 0.95, which is then
                // raised to 1 and counted as a head leaf; a share of 0.85 would stay as it is.
                leaf.foregroundProbability = s.count > 0 ? static_cast<float>(s.heads / s.count) : 0.0f;
                // Only head leaves vote: a few stray non-head patches need not silence a leaf.
                if (s.heads > 0 && leaf.foregroundProbability >= settings.headLeafShare) leaf.foregroundProbability = 1.0f;
                const PatchTarget m = s.meanTarget();
                leaf.mean = cv::Mat(6, 1, CV_32FC1);
                for (int k = 0; k < 6; ++k) leaf.mean.at<float>(k) = m[k];
                // The spread of the leaf's votes: offsets and (scaled) angles.
                leaf.variance = s.heads > 0 ? static_cast<float>(s.offsetTrace() + settings.angleSpread * s.angleTrace())
                                            : settings.noHeadVariance;
                if (leaf.foregroundProbability >= 1.0f) {
                    ++headLeaves;
                    spreadHeads += s.heads;
                    angleSpread += s.heads * s.angleTrace();
                    offsetSpread += s.heads * s.offsetTrace();
                }
                leaves.emplace_back(n.index, leaf);
            }
        }
        level = std::move(next);
    }

    std::sort(leaves.begin(), leaves.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    tree.depth = deepest;
    tree.nodeCount = (1 << (deepest + 1)) - 1;
    // Slots no descent reaches name leaf 0, so every slot of the file is a well-formed node.
    std::vector<TreeNode> all(static_cast<size_t>(tree.nodeCount));
    for (TreeNode& n : all) n.leafIndex = 0;
    // `nodes` also has filler slots from its resizes, so a slot counts only if a split parent
    // leads to it. Parents precede their children in the heap, so one ascending pass is enough.
    std::vector<bool> reached(all.size(), false);
    reached[0] = true;
    for (size_t i = 0; i < all.size(); ++i) {
        if (!reached[i]) continue;
        // `nodes` can be shorter than the heap: if the root and node 1 split but node 2 does not,
        // it has 5 slots against 7. Split nodes lie above the deepest level, so their children fit
        // in `reached`.
        if (i < nodes.size() && nodes[i].leafIndex == -1) {
            all[i] = nodes[i];
            reached[2 * i + 1] = reached[2 * i + 2] = true;
        }
    }
    for (size_t k = 0; k < leaves.size(); ++k) {
        all[static_cast<size_t>(leaves[k].first)].leafIndex = static_cast<int32_t>(k);
        tree.leaves.push_back(leaves[k].second);
    }
    tree.nodes = std::move(all);
    tree.leafCount = static_cast<int32_t>(tree.leaves.size());
    if (report) {
        report->leaves = tree.leafCount;
        report->depth = deepest;
        report->headLeaves = headLeaves;
        // The sums are weighted by head patches, so this is a mean per patch, not per leaf. A mean
        // trace of 12 deg^2 over three angles gives 4 per angle, reported as 2 deg.
        report->meanAngleSpread = spreadHeads > 0 ? std::sqrt(angleSpread / spreadHeads / 3.0) : 0.0;
        report->meanOffsetSpread = spreadHeads > 0 ? std::sqrt(offsetSpread / spreadHeads / 3.0) : 0.0;
    }
    return tree;
}
