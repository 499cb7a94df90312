// kestrune-example CONFIG FRAME.png: the head poses of one 16-bit depth frame (mm) from a Kinect,
// with the forest and settings of a Kestrune configuration file (e.g. share/kestrune/forest.cfg).

#include <cstdio>
#include <fstream>
#include <string>

#include <kestrune/kestrune.h>
#include <opencv2/imgcodecs.hpp>

namespace {

// The configuration's "label: value" pairs.
bool readConfig(const char* path, std::string& prefix, int& trees, kestrune::Settings& s) {
    // A file that cannot be opened leaves the stream failed, so the loop never runs, eof() stays
    // false and the last line refuses it.
    std::ifstream in(path);
    std::string label;
    while (in >> label) {
        // Pairs may come in any order and a repeated label overwrites the earlier value. Labels
        // left out keep what the caller passed in, here the Settings defaults, and an unknown
        // label refuses the whole file.
        if (label == "trees_prefix:") in >> prefix;
        else if (label == "tree_count:") in >> trees;
        else if (label == "max_variance:") in >> s.maxVariance;
        else if (label == "cluster_ratio:") in >> s.clusterRadiusRatio;
        else if (label == "refine_ratio:") in >> s.refineRadiusRatio;
        else if (label == "stride:") in >> s.stride;
        else if (label == "max_distance:") in >> s.maxDistance;
        else if (label == "head_threshold:") in >> s.headThreshold;
        else return false;
    }
    // A value that does not parse stops the loop before the end of the file, so "stride: x" is
    // refused here. "stride: 5.5" reads 5 and then fails above on the label ".5".
    return in.eof() && !prefix.empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kestrune-example CONFIG FRAME.png\n");
        return 2;
    }
    std::string prefix, error;
    int trees = 0;
    kestrune::Settings settings;
    if (!readConfig(argv[1], prefix, trees, settings)) {
        std::fprintf(stderr, "kestrune-example: %s: not a readable configuration\n", argv[1]);
        return 1;
    }
    // IMREAD_ANYDEPTH keeps 16-bit samples instead of reducing them to 8 bits. A failed read gives
    // an empty Mat of type CV_8UC1, so the type check below catches that too.
    const cv::Mat depth = cv::imread(argv[2], cv::IMREAD_ANYDEPTH);
    if (depth.type() != CV_16UC1) {
        std::fprintf(stderr, "kestrune-example: %s: not a 16-bit single-channel PNG\n", argv[2]);
        return 1;
    }

    kestrune::Estimator estimator;
    if (!estimator.loadForest(prefix, trees, error)) {
        std::fprintf(stderr, "kestrune-example: %s\n", error.c_str());
        return 1;
    }
    // The frame only points into depth, which must therefore outlive the estimate call. Its size
    // is not checked here, because estimate refuses anything but 640 x 480.
    const kestrune::DepthFrame frame{depth.ptr<uint16_t>(), depth.cols, depth.rows,
                                     kestrune::focalLengthFromCamera(120, 0.1042)};
    kestrune::FrameEstimate result;
    if (!estimator.estimate(frame, settings, result, error)) {
        std::fprintf(stderr, "kestrune-example: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    std::printf("%zu votes, %zu heads\n", result.votes, result.heads.size());
    for (const kestrune::Head& h : result.heads)
        std::printf("head centre %.1f %.1f %.1f mm, angles %.1f %.1f %.1f deg, faces %.3f %.3f %.3f, %zu votes\n",
                    h.centre[0], h.centre[1], h.centre[2], h.angles[0], h.angles[1], h.angles[2], h.direction[0],
                    h.direction[1], h.direction[2], h.votes);
    return 0;
}
