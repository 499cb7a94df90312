// kestrune-estimate: the tracker's estimator on recorded depth frames, one JSON line per frame.

#include <chrono>
#include <filesystem>
#include <iostream>

#include <CLI/CLI.hpp>

#include "acquisition/point_cloud.h"
#include "common/recording.h"
#include "core/estimation_defaults.h"
#include "core/tracker_params.h"
#include "estimate/estimate_options.h"
#include "estimate/frame_inputs.h"
#include "estimate/result_line.h"
#include "estimation/pose_estimator.h"

namespace {

constexpr const char* toolName = "kestrune-estimate";

// Messages go to standard error, keeping standard output for result lines. Status 1 marks a failed
// run, while parseToolCommandLine uses 2 for wrong usage.
int fail(const std::string& message) {
    std::cerr << toolName << ": " << message << std::endl;
    return 1;
}

// The first tree file that is missing, so a wrong prefix gives one line instead of a load.
bool firstMissingTree(const TrackerParams& params, std::string& missing) {
    for (int i = 0; i < params.treeCount && i < maxTreeCount; ++i) {
        std::string name;
        if (!treeFileName(params.treePathPrefix.c_str(), i, name)) return false;
        std::error_code ec;
        if (!std::filesystem::exists(name, ec)) {
            missing = name;
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Runs the head pose estimator on depth frames (16-bit PNG, mm) or recordings and prints one "
                 "JSON line per frame."};
    EstimateOptions o;
    addTrackingOptions(app, o);
    app.add_option("--zpd", o.zpd, "camera ZPD property (default 120, or the recording's camera.json)");
    app.add_option("--zpps", o.zpps, "camera ZPPS property (default 0.1042, or the recording's camera.json)")
        ->check(CLI::PositiveNumber);
    app.add_option("inputs", o.inputs, "PNG frames or recording directories")->required();
    // Returning here does not always mean an error: a request for help also ends the run, with
    // exit code 0.
    if (int exitCode = 0; !parseToolCommandLine(app, argc, argv, o, exitCode)) return exitCode;

    TrackerParams params;
    std::string error;
    // The parameter summary goes to standard error too, so it cannot mix with the JSON lines.
    if (!resolveTrackerParams(o, std::cerr, params, error)) return fail(error);
    std::vector<FrameInput> frames;
    if (!collectFrames(o.inputs, o.zpd, o.zpps, frames, error)) return fail(error);
    std::string missing;
    // A tree count below the minimum skips this check and is left to the forest loader.
    if (params.treeCount >= minTreeCount && firstMissingTree(params, missing))
        return fail(missing + ": no such tree file");

    PoseEstimator estimator;
    if (!loadForestQuietly(estimator, params)) return fail("could not read forest " + params.treePathPrefix);

    const EstimatorSettings settings = settingsFrom(params, o.threads);

    // These buffers live outside the loop so that frames can reuse their storage. The cloud is
    // shaped once, before the first projection into it.
    cv::Mat depth, cloud;
    shapePointCloud(cloud);
    std::vector<Vote> votes;
    std::vector<HeadPose> means;
    std::vector<VoteCluster> clusters;
    for (const FrameInput& frame : frames) {
        // An unreadable frame ends the run with status 1, after the lines of the frames before it
        // have been written.
        if (!readDepthFrame(frame.path, cloudCols, cloudRows, depth, error)) return fail(error);
        // Worked out per frame because inputs from different recordings can have different camera
        // constants.
        const float focal = focalLengthOf(frame.camera);
        projectDepthMap(depth.ptr<uint16_t>(), depth.cols, focal, params.maxDistance, cloud);
        // Emptied for each frame so that no vote, mean or cluster of the previous frame can reach
        // this one's line.
        votes.clear(), means.clear(), clusters.clear();
        // The clock brackets the estimator call alone; reading, decoding and projecting the frame
        // are not in the reported milliseconds. A steady clock is unaffected by changes to the
        // system time.
        const auto start = std::chrono::steady_clock::now();
        estimator.estimateInto(cloud, settings, minForegroundProbability, votes, means, clusters);
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        // A plain newline avoids flushing after every frame; the flush after the loop pushes out
        // the rest.
        std::cout << resultLine(frame.path, votes.size(), means, clusters, elapsed.count()) << '\n';
    }
    std::cout.flush();
    return 0;
}
