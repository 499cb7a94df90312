/*
 * Loads the tracker parameters from a text file, prints them and then adjusts the stride. Values
 * are assigned by position alone: the labels are read but not compared, so reordering the pairs in
 * a file changes their meaning. The summary is printed before usableStride is applied and
 * therefore shows the stride as read.
 */
#include "service/config_file.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

void readConfigValues(std::istream& in, TrackerParams& params) {
    std::string label;
    // Each value is read into a local first, so a failed read leaves the field as it was.
    auto pair = [&](auto& field) {
        if (!(in >> label)) return false;
        // A failed numeric extraction overwrites its target, which is why the field itself is not
        // read into.
        auto value = field;
        if (!(in >> value)) return false;
        field = value;
        return true;
    };
    // The && chain stops at the first failed pair: if the tree count is not a number, the new
    // prefix stays and the six later values are not read.
    pair(params.treePathPrefix) && pair(params.treeCount) && pair(params.maxVariance) &&
        pair(params.clusterRadiusRatio) && pair(params.refineRadiusRatio) && pair(params.stride) &&
        pair(params.maxDistance) && pair(params.headThreshold);
}

void printParameterSummary(std::ostream& out, const TrackerParams& params) {
    const char* rule = "------------------------------------";
    out << std::endl << rule << std::endl << std::endl;
    out << "Estimation:       " << std::endl;
    out << "Trees:            " << params.treeCount << " " << params.treePathPrefix << std::endl;
    out << "Stride:           " << params.stride << std::endl;
    out << "Max Variance:     " << params.maxVariance << std::endl;
    out << "Max Distance:     " << params.maxDistance << std::endl;
    out << "Head Threshold:   " << params.headThreshold << std::endl;
    out << std::endl << rule << std::endl << std::endl;
}

void readConfigFile(const char* path) {
    std::ifstream in(path);
    if (!in.is_open()) {
        std::cerr << "File not found " << path << std::endl;
        std::exit(-1);
    }
    readConfigValues(in, trackerParams);
    in.close();
    printParameterSummary(std::cout, trackerParams);
    trackerParams.stride = usableStride(trackerParams.stride);
}
