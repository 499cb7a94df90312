/*
 * Turns command line flags into the parameters of a run. A tool first binds the flags to an
 * EstimateOptions object, then parses, then resolves; CLI11 keeps references to the object's
 * fields, so it must outlive the parse. Resolving works in layers: a configuration file or the
 * host defaults form the base, and the flags that were given replace single values.
 */
#include "estimate/estimate_options.h"

#include <fstream>
#include <iostream>

#include <CLI/CLI.hpp>

#include "service/config_file.h"

bool resolveTrackerParams(const EstimateOptions& options, std::ostream& summary, TrackerParams& params,
                          std::string& error) {
    // Works on a local copy, so `params` is untouched when the configuration file cannot be
    // opened.
    TrackerParams p;
    if (!options.config.empty()) {
        std::ifstream in(options.config);
        if (!in.is_open()) {
            error = options.config + ": cannot open the configuration file";
            return false;
        }
        readConfigValues(in, p);
        // Printed before the overrides below, so the summary shows the file's values and not those
        // of the flags.
        printParameterSummary(summary, p);
    } else {
        p = hostTrackerParams();
        p.treePathPrefix = options.forest;
        p.treeCount = options.trees.value_or(0);
    }
    // The optional separates a flag that was not given from one given as 0, so an explicit 0 still
    // overrides the base value.
    if (options.stride) p.stride = *options.stride;
    if (options.maxVariance) p.maxVariance = *options.maxVariance;
    if (options.clusterRatio) p.clusterRadiusRatio = *options.clusterRatio;
    if (options.refineRatio) p.refineRadiusRatio = *options.refineRatio;
    if (options.maxDistance) p.maxDistance = *options.maxDistance;
    if (options.headThreshold) p.headThreshold = *options.headThreshold;
    // Comes after the overrides so that a stride from any source goes through it.
    p.stride = usableStride(p.stride);
    params = p;
    return true;
}

void addTrackingOptions(CLI::App& app, EstimateOptions& o) {
    auto* config = app.add_option("--config", o.config, "configuration file in the tracker's format");
    auto* forest = app.add_option("--forest", o.forest, "tree path prefix (tree i is PREFIX%03d.data)");
    auto* trees = app.add_option("--trees", o.trees, "number of trees");
    config->excludes(forest)->excludes(trees);
    // Each flag needs the other, so a prefix without a count, or a count without a prefix, is a
    // usage error.
    forest->needs(trees);
    trees->needs(forest);
    app.add_option("--stride", o.stride, "pixels between sampled patches");
    app.add_option("--max-variance", o.maxVariance, "leaves with a larger variance cast no vote");
    app.add_option("--cluster-ratio", o.clusterRatio, "grouping radius ratio");
    app.add_option("--refine-ratio", o.refineRatio, "refinement radius ratio");
    app.add_option("--max-distance", o.maxDistance,
                   "mm; depths at or beyond it are dropped (with --forest, default " +
                       std::to_string(hostMaxDistance) + ")");
    app.add_option("--head-threshold", o.headThreshold, "votes that make a head, scaled by trees / stride^2");
    app.add_option("--threads", o.threads, "estimator worker threads; 0 = all cores, 1 = serial")
        ->check(CLI::NonNegativeNumber);
}

bool parseToolCommandLine(CLI::App& app, int argc, char** argv, const EstimateOptions& o, int& exitCode) {
    try {
        app.parse(argc, argv);
        // The rules between the flags allow giving none of them, so that case is checked by hand.
        // Throwing inside the try block reports it as CLI11 reports its own errors.
        if (o.config.empty() && o.forest.empty()) throw CLI::RequiredError("--config or --forest with --trees");
    } catch (const CLI::ParseError& e) {
        // CLI11 signals help through the same exception type, with exit code 0. Its various
        // non-zero codes are all reduced to 2.
        exitCode = app.exit(e) == 0 ? 0 : 2;
        return false;
    }
    return true;
}

bool loadForestQuietly(PoseEstimator& estimator, const TrackerParams& params) {
    return estimator.loadForest(params.treePathPrefix.c_str(), params.treeCount, std::cerr);
}
