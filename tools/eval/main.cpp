// kestrune-eval: runs the estimator over a labelled recording and summarises its errors.

#include <chrono>
#include <filesystem>
#include <iostream>

#include <CLI/CLI.hpp>

#include "acquisition/point_cloud.h"
#include "common/recording.h"
#include "core/estimation_defaults.h"
#include "core/tracker_params.h"
#include "estimate/estimate_options.h"
#include "estimation/pose_estimator.h"
#include "eval/angle_slopes.h"
#include "eval/error_breakdown.h"
#include "eval/error_plot.h"
#include "eval/error_summary.h"
#include "eval/tracking_figures.h"
#include "eval/eval_input.h"
#include "eval/vote_errors.h"
#include "service/head_detections.h"
#include "tracking/head_tracker.h"

namespace {

constexpr const char* toolName = "kestrune-eval";

// Writes to stderr, so that stdout carries nothing but the JSON summary, and returns the exit code
// for main to pass on.
int fail(const std::string& message) {
    std::cerr << toolName << ": " << message << std::endl;
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Evaluates the head pose estimator on a labelled recording; prints a JSON summary."};
    EstimateOptions o;
    std::string recording, plot, poses;
    bool voteErrors = false, breakdown = false;
    addTrackingOptions(app, o);
    app.add_option("--plot", plot, "write a PNG of the error distributions");
    app.add_flag("--vote-errors", voteErrors,
                 "add vote_error_deg: the angle errors of single votes within 150 mm of a labelled head");
    app.add_flag("--breakdown", breakdown,
                 "add breakdown: found heads and direction errors by head distance, pose extremeness and "
                 "cluster votes");
    app.add_option("--poses", poses, "the labels (poses.jsonl); default: the recording's own, or the one beside "
                                     "an .oni file");
    app.add_option("recording", recording, "labelled recording directory (with poses.jsonl) or .oni file")
        ->required();
    // The parser decides whether to go on; otherwise its exit code is returned before anything is
    // loaded.
    if (int exitCode = 0; !parseToolCommandLine(app, argc, argv, o, exitCode)) return exitCode;

    TrackerParams params;
    std::string error;
    if (!resolveTrackerParams(o, std::cerr, params, error)) return fail(error);
    EvalInput input;
    // Read before the forest, so a bad recording or label file is reported first. Success also
    // means one label entry per frame, which the loop relies on when it indexes labels[i].
    if (!readEvalInput(recording, poses, input, error)) return fail(error);
    if (!input.note.empty()) std::cerr << toolName << ": " << input.note << std::endl;
    const CameraInfo& camera = input.camera;
    const std::vector<FrameInput>& frames = input.frames;
    const std::vector<FrameLabels>& labels = input.labels;

    PoseEstimator estimator;
    if (!loadForestQuietly(estimator, params)) return fail("could not read forest " + params.treePathPrefix);

    const EstimatorSettings settings = settingsFrom(params, o.threads);

    // One focal length serves the whole loop because every frame of the input carries the same
    // camera.
    const float focal = focalLengthOf(camera);
    cv::Mat depth, cloud;
    shapePointCloud(cloud);
    std::vector<Vote> votes;
    std::vector<HeadPose> means;
    std::vector<VoteCluster> clusters;
    EstimatorWorkspace workspace;
    EvaluationTotals totals;
    // Filled only when their flags are set, and left out of the summary otherwise.
    VoteErrors singleVotes;
    ErrorBreakdown byKind;
    HeadTracker tracker;
    TrackingFigures tracking;
    // The tracker's time steps and the lag figures both need a positive rate, so a camera without
    // one is taken as 30 frames per second.
    const double fps = camera.fps > 0 ? camera.fps : 30.0;
    FrameReader reader;
    AngleSlopes slopes;
    for (size_t i = 0; i < frames.size(); ++i) {
        // An unreadable frame ends the run without a summary, as figures over part of the
        // recording could pass for the whole.
        if (!reader.read(frames[i], depth, error)) return fail(error);
        projectDepthMap(depth.ptr<uint16_t>(), depth.cols, focal, params.maxDistance, cloud);
        // Emptied for every frame so that no head of the previous one can be counted again; the
        // workspace is carried over.
        votes.clear(), means.clear(), clusters.clear();
        // Only the estimator is timed. Reading, projection, matching and tracking stay outside the
        // clock, so the reported fps is not that of the whole loop.
        const auto start = std::chrono::steady_clock::now();
        estimator.estimateInto(cloud, settings, minForegroundProbability, workspace, votes, means, clusters);
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        totals.addFrame(means, labels[i].heads, elapsed.count());
        slopes.addFrame(means, labels[i].heads);
        if (voteErrors) singleVotes.addFrame(votes, labels[i].heads);
        if (breakdown) byKind.addFrame(means, clusters, labels[i].heads);
        // Time comes from the frame index, 1.5 s for frame 45 at 30 fps, so smoothing does not
        // depend on how fast the machine runs. The update must come before tracking.addFrame,
        // which looks up the track of each of these heads.
        tracker.update(headDetections(means, clusters), static_cast<double>(i) / fps);
        tracking.addFrame(means, labels[i].heads, tracker);
    }
    // Comes before the summary is printed, so a plot that cannot be written leaves stdout empty.
    if (!plot.empty() && !writeErrorPlot(plot, totals, error)) return fail(error);
    nlohmann::json summary = totals.summary();
    summary["angle_slope"] = slopes.summary();
    if (voteErrors) summary["vote_error_deg"] = singleVotes.summary();
    if (breakdown) summary["breakdown"] = byKind.summary();
    summary["tracking"] = tracking.summary(fps);
    std::cout << summary.dump(2) << std::endl;
    return 0;
}
