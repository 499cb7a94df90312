// kestrune-refine: refits the angles of a forest's leaves so that whole heads of labelled
// recordings come out right, and writes the refined tree files.

#include <cmath>
#include <cstdio>
#include <iostream>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <tbb/global_control.h>

#include "common/tree_writer.h"
#include "estimate/estimate_options.h"
#include "refine/head_collection.h"

namespace {

constexpr const char* toolName = "kestrune-refine";

int fail(const std::string& message) {
    std::cerr << toolName << ": " << message << std::endl;
    return 1;
}

// A copy of the tree with its own leaf means, the angles replaced.
RegressionTree refinedTree(const RegressionTree& tree, const std::vector<LeafAngles>& angles, size_t firstLeaf) {
    RegressionTree out = tree;
    for (size_t l = 0; l < out.leaves.size(); ++l) {
        // Copies of a cv::Mat share their data, so without the clone the new angles would also be
        // written into the means of the loaded forest.
        out.leaves[l].mean = tree.leaves[l].mean.clone();
        // Elements 3 to 5 of a mean take the angles and the others keep their values. `angles` is
        // indexed across the whole forest: with firstLeaf 1000, leaf 5 of this tree reads
        // angles[1005].
        for (int c = 0; c < 3; ++c) out.leaves[l].mean.at<float>(3 + c) = static_cast<float>(angles[firstLeaf + l][c]);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Refits the angles of a forest's leaves to the heads of labelled recordings, so that the "
                 "mean vote of each found head matches its label, and writes the refined trees."};
    EstimateOptions o;
    std::string out;
    double regularization = 1e-3;
    int iterations = 300;
    double robustScale = 0.0;
    int reweightRounds = 4;
    std::vector<std::string> recordings;
    addTrackingOptions(app, o);
    app.add_option("--out", out, "tree path prefix of the refined forest")->required();
    app.add_option("--regularization", regularization,
                   "weight of each leaf's squared change of angles against the heads' squared errors")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--iterations", iterations, "conjugate gradient iterations per angle")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--robust-scale", robustScale,
                   "angle error (degrees) beyond which a head's weight falls as scale / error, Huber's "
                   "weights; 0 fits plain least squares")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--reweight-rounds", reweightRounds, "weighted refits after the first with --robust-scale")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("recordings", recordings, "labelled recording directories (with poses.jsonl)")->required();
    if (int exitCode = 0; !parseToolCommandLine(app, argc, argv, o, exitCode)) return exitCode;

    TrackerParams params;
    std::string error;
    if (!resolveTrackerParams(o, std::cerr, params, error)) return fail(error);
    PoseEstimator estimator;
    if (!loadForestQuietly(estimator, params)) return fail("could not read forest " + params.treePathPrefix);
    const RegressionForest& forest = *estimator.forest();

    // TBB's limit holds only while the control object exists, so the pointer lives in main's scope
    // and not inside the if. With 0 threads it stays null and TBB picks the number itself.
    std::unique_ptr<tbb::global_control> threads;
    if (o.threads > 0)
        threads = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                        static_cast<size_t>(o.threads));

    // One leaf numbering serves the votes of the heads, angles() and treeStart; refinedTree()
    // relies on it to find a tree's part of the solution.
    const ForestLeaves leaves(forest);
    std::vector<CollectedHead> heads;
    for (const std::string& recording : recordings) {
        const size_t before = heads.size();
        // Heads are appended to those of earlier recordings, hence the count by difference. A
        // recording that fails ends the run before any tree is written.
        if (!collectHeads(estimator, leaves, params, recording, heads, error)) return fail(error);
        std::fprintf(stderr, "%s: %zu heads found\n", recording.c_str(), heads.size() - before);
    }
    if (heads.empty()) return fail("no labelled head was found in the recordings");

    const std::vector<LeafAngles> initial = leaves.angles();
    LeafRefinement refinement(initial);
    for (const CollectedHead& h : heads) refinement.addHead(h.voteLeaves, h.label);
    // With the default scale of 0 this is the plain least squares fit, and the reweighting rounds
    // have no effect.
    const std::vector<LeafAngles> solved =
        refinement.solveRobust(regularization, iterations, robustScale, reweightRounds);

    // Trees are written one after another, so a failure here leaves the files of the earlier trees
    // on disk.
    for (size_t t = 0; t < forest.trees.size(); ++t) {
        std::string fileName;
        if (!treeFileName(out.c_str(), static_cast<int>(t), fileName)) return fail("tree path prefix is too long: " + out);
        if (!writeTreeFile(fileName, refinedTree(*forest.trees[t], solved, leaves.treeStart[t]), error))
            return fail(error);
    }
    // The mean squared error adds up three angles, and dividing by 3 makes it an error per angle:
    // 2 degrees off in each gives 12 / 3 = 4 and a root of 2. Both figures count the heads
    // equally, even after a robust fit.
    const double rmsBefore = std::sqrt(refinement.meanSquaredError(initial) / 3.0);
    const double rmsAfter = std::sqrt(refinement.meanSquaredError(solved) / 3.0);
    std::cout << nlohmann::json{{"heads", heads.size()},
                                {"rms_angle_error_before_deg", rmsBefore},
                                {"rms_angle_error_after_deg", rmsAfter}}
                     .dump()
              << std::endl;
    return 0;
}
