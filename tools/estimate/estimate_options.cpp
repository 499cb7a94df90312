#include "estimate/estimate_options.h"

#include <fstream>

#include "service/config_file.h"

bool resolveTrackerParams(const EstimateOptions& options, std::ostream& summary, TrackerParams& params,
                          std::string& error) {
    TrackerParams p;
    if (!options.config.empty()) {
        std::ifstream in(options.config);
        if (!in.is_open()) {
            error = options.config + ": cannot open the configuration file";
            return false;
        }
        readConfigValues(in, p);
        printParameterSummary(summary, p);
    } else {
        p.treePathPrefix = options.forest;
        p.treeCount = options.trees.value_or(0);
    }
    if (options.stride) p.stride = *options.stride;
    if (options.maxVariance) p.maxVariance = *options.maxVariance;
    if (options.clusterRatio) p.clusterRadiusRatio = *options.clusterRatio;
    if (options.refineRatio) p.refineRadiusRatio = *options.refineRatio;
    if (options.maxDistance) p.maxDistance = *options.maxDistance;
    if (options.headThreshold) p.headThreshold = *options.headThreshold;
    p.stride = usableStride(p.stride);
    params = p;
    return true;
}
