// kestrune-train: trains a random regression forest from labelled recordings.

#include <chrono>
#include <cstdio>
#include <iostream>

#include <CLI/CLI.hpp>
#include <tbb/global_control.h>

#include "common/tree_writer.h"
#include "forest/regression_forest.h"
#include "train/training_frames.h"
#include "train/tree_trainer.h"

namespace {

// Draws the patches of tree `index`, trains it and writes its file. Each failure prints its reason
// to stderr and returns false. The patches live only in this call, so the trees do not add up in
// memory.
bool trainOne(const std::vector<TrainingFrame>& frames, const PatchDrawSettings& draw, const TreeSettings& tree,
              uint64_t seed, const std::string& prefix, int index) {
    const auto start = std::chrono::steady_clock::now();
    PatchSet patches;
    std::string error;
    if (!drawTreePatches(frames, draw, seed, index, patches, error)) {
        std::cerr << "kestrune-train: " << error << "\n";
        return false;
    }
    // isHead holds 0 or 1 for each patch, so its sum is the number of head patches.
    size_t heads = 0;
    for (uint8_t h : patches.isHead) heads += h;
    std::fprintf(stderr, "tree %d: %zu patches (%zu on heads)\n", index, patches.size(), heads);
    // Without head patches there are no offsets or angles to learn, and the tree could not tell a
    // head from the rest.
    if (heads == 0) {
        std::cerr << "kestrune-train: tree " << index << ": no head patches in the training frames\n";
        return false;
    }
    TreeReport report;
    // Each tree gets its own training seed. The index stays below 1000, so neighbouring seeds
    // never share one: seed 1 gives 1000003 for tree 0 and 1000012 for tree 9, while seed 2 starts
    // at 2000006.
    const RegressionTree trained = trainTree(patches, tree, seed * 1000003ull + static_cast<uint64_t>(index), &report);
    std::string fileName;
    if (!treeFileName(prefix.c_str(), index, fileName)) {
        std::cerr << "kestrune-train: tree path prefix is too long: " << prefix << "\n";
        return false;
    }
    if (!writeTreeFile(fileName, trained, error)) {
        std::cerr << "kestrune-train: " << error << "\n";
        return false;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "tree %d: depth %d, %d leaves (%d head leaves, rms spread %.1f mm, %.1f deg), %.1f s -> %s\n",
                 index, report.depth, report.leaves, report.headLeaves, report.meanOffsetSpread,
                 report.meanAngleSpread, seconds, fileName.c_str());
    // Only the file name goes to stdout; progress and errors go to stderr. A script can thus read
    // the written trees from the output, one per line.
    std::cout << fileName << "\n";
    return true;
}

}  // namespace

// Returns 0 when the wanted trees are written, 1 when reading, drawing, training or writing fails,
// and 2 when --tree does not fit --trees. Parse errors return CLI11's own code.
int main(int argc, char** argv) {
    CLI::App app{"Trains a random regression forest of head poses from labelled depth recordings."};
    std::vector<std::string> recordings;
    std::string prefix;
    // The values set here, and those the two settings structs start with, are the defaults that
    // capture_default_str shows in the help. A `single` of -1 means that all trees are trained;
    // the range check on --tree applies only to a value given by the user.
    int trees = 10, single = -1, threads = 0, patchSize = 80;
    uint64_t seed = 1;
    PatchDrawSettings draw;
    TreeSettings tree;
    app.add_option("recordings", recordings, "labelled recordings (directories with poses.jsonl)")->required();
    app.add_option("--out", prefix, "tree path prefix; tree i is written to PREFIX%03d.data")->required();
    app.add_option("--trees", trees, "trees of the forest")->check(CLI::Range(1, 1000))->capture_default_str();
    // The file is the same because the tree's index, not its place in the run, seeds the frame
    // choice, the patches and the training.
    app.add_option("--tree", single, "train only tree I (the same file as in a full run)")->check(CLI::Range(0, 999));
    app.add_option("--seed", seed, "seed of the frame choice, the patches and the node tests")->capture_default_str();
    app.add_option("--threads", threads, "worker threads; 0 = all cores")->check(CLI::Range(0, 1024))->capture_default_str();
    app.add_option("--patch-size", patchSize, "patch width and height, pixels")->check(CLI::Range(4, 160))->capture_default_str();
    // When fewer frames than this are listed, the tree uses all of them.
    app.add_option("--images-per-tree", draw.imagesPerTree, "frames drawn for each tree")->check(CLI::Range(1, 10000000))->capture_default_str();
    // With 0 no head patches are drawn, and trainOne then stops with an error.
    app.add_option("--head-patches", draw.sampling.headPatches, "head patches per frame")->check(CLI::Range(0, 10000))->capture_default_str();
    app.add_option("--background-patches", draw.sampling.backgroundPatches, "non-head patches per frame")->check(CLI::Range(0, 10000))->capture_default_str();
    app.add_option("--head-radius", draw.sampling.headRadius, "mm from the head centre within which a patch centre is on the head")->check(CLI::Range(10.0, 500.0))->capture_default_str();
    // With a radius of 120 and a margin of 50, a patch centre 140 mm from the nearest head is used
    // neither as head nor as non-head.
    app.add_option("--background-margin", draw.sampling.backgroundMargin, "mm beyond --head-radius within which a patch is not taken as non-head either")->check(CLI::Range(0.0, 1000.0))->capture_default_str();
    app.add_option("--max-distance", draw.maxDistance, "mm; farther depths are invalid, as in the tracker")->check(CLI::Range(1, 10000))->capture_default_str();
    app.add_option("--max-depth", tree.maxDepth, "deepest tree level (root = 0)")->check(CLI::Range(0, 20))->capture_default_str();
    app.add_option("--min-patches", tree.minPatches, "nodes with fewer patches become leaves")->check(CLI::Range(2, 1000000))->capture_default_str();
    app.add_option("--min-leaf-patches", tree.minLeafPatches, "patches each side of a split keeps at least")->check(CLI::Range(1, 1000000))->capture_default_str();
    app.add_option("--rectangle-pairs", tree.rectanglePairs, "random rectangle pairs per node")->check(CLI::Range(1, 1000000))->capture_default_str();
    app.add_option("--thresholds", tree.thresholds, "random thresholds per rectangle pair")->check(CLI::Range(1, 1000))->capture_default_str();
    app.add_option("--min-rectangle", tree.minRectangle, "smallest rectangle side, pixels")->check(CLI::Range(1, 160))->capture_default_str();
    app.add_option("--max-rectangle", tree.maxRectangle, "largest rectangle side, pixels; 0 = half the patch")->check(CLI::Range(0, 160))->capture_default_str();
    app.add_option("--angle-weight", tree.angleWeight, "weight of the angles against the offsets in the regression entropy")->check(CLI::NonNegativeNumber)->capture_default_str();
    app.add_option("--angle-spread", tree.angleSpread, "mm^2 per deg^2 of angle variance added to a leaf's variance")->check(CLI::NonNegativeNumber)->capture_default_str();
    app.add_option("--head-leaf-share", tree.headLeafShare, "a leaf whose head patches make up at least this share of its patches is written with probability 1, so that it votes")->check(CLI::Range(0.0, 1.0))->capture_default_str();
    app.add_option("--value-memory", tree.valueMemoryMB, "MB of feature values held at once; larger nodes are read in chunks")->check(CLI::Range(1.0, 1.0e6))->capture_default_str();
    // With a weight of 1, a head of extremeness 0.5 gets 1.5 times its share, so 30 patches
    // instead of 20.
    app.add_option("--extreme-weight", draw.sampling.extremeWeight, "a head's patches scale by 1 + this x its extremeness (0 = every head alike)")->check(CLI::Range(0.0, 100.0))->capture_default_str();
    app.add_option("--pose-range", draw.sampling.poseRange, "pitch, yaw and roll (deg) at which a head is fully extreme: its extremeness is the largest share of them it reaches")->check(CLI::PositiveNumber)->capture_default_str();
    // By this formula the weight is 0 at the root, where only the head / non-head entropy counts,
    // and grows with the level: it is about 0.63 when the level equals lambda.
    app.add_option("--lambda", tree.lambda, "regression weight 1 - exp(-level / lambda)")->check(CLI::PositiveNumber)->capture_default_str();
    // Returns from main on a parse error and also after --help.
    CLI11_PARSE(app, argc, argv);

    draw.patchWidth = draw.patchHeight = patchSize;
    // The thread limit holds only while this object lives, so it is declared in main's scope to
    // cover the training. With --threads 0 it stays empty and TBB uses its own default.
    std::unique_ptr<tbb::global_control> limit;
    if (threads > 0) limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, threads);
    // Checked after parsing because it compares two options. Trees count from 0, so --tree 10 is
    // refused with 10 trees. The default -1 passes.
    if (single >= trees) {
        std::cerr << "kestrune-train: --tree " << single << " is not below --trees " << trees << "\n";
        return 2;
    }
    std::vector<TrainingFrame> frames;
    std::string error;
    if (!listTrainingFrames(recordings, frames, error)) {
        std::cerr << "kestrune-train: " << error << "\n";
        return 1;
    }
    std::fprintf(stderr, "%zu training frames\n", frames.size());
    // Trees are trained one after another, all from the same frame list. A failure ends the run,
    // and the files of earlier trees stay.
    for (int i = 0; i < trees; ++i) {
        if (single >= 0 && i != single) continue;
        if (!trainOne(frames, draw, tree, seed, prefix, i)) return 1;
    }
    return 0;
}
