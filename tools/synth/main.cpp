// kestrune-synth: renders labelled synthetic depth recordings.

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <tbb/parallel_for.h>

#include "synth/synth_frame.h"

namespace {

// Reads six numbers separated by commas. Blanks before a number are skipped by the extraction, but
// one before a comma or after the last number makes the text invalid, as does a seventh value. On
// failure `pose` may be partly filled.
bool parsePose(const std::string& text, std::array<double, 6>& pose) {
    std::istringstream in(text);
    for (int i = 0; i < 6; ++i) {
        if (!(in >> pose[i])) return false;
        if (i < 5 && in.get() != ',') return false;
    }
    return in.peek() == EOF;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Renders labelled synthetic depth recordings (frame PNGs, camera.json, poses.jsonl)."};
    std::string out, poseText;
    // The options bind to members of these two structs, whose initial values are what
    // capture_default_str() shows as defaults in the help. Of the artefact settings, only the
    // disparity noise can be changed from the command line.
    SynthOptions options;
    ArtifactSettings artifacts;
    bool clean = false;
    app.add_option("--out", out, "output recording directory")->required();
    app.add_option("--frames", options.frames, "number of frames")->required()->check(CLI::Range(1, 10000000));
    app.add_option("--seed", options.seed, "seed of scenes, people and noise")->required();
    app.add_option("--people", options.people, "people in every frame")->check(CLI::Range(1, 3))->capture_default_str();
    app.add_option("--pose", poseText, "fixed first head pose X,Y,Z,PITCH,YAW,ROLL (mm, degrees)");
    app.add_flag("--motion", options.motion, "one scene with heads turning and moving smoothly");
    std::string scriptText;
    app.add_option("--script", scriptText,
                   "scripted motion in one scene: still (drawn poses held), turn (heads sweep +-50 deg in yaw at "
                   "--turn-speed, holding 1.5 s at each end), cross (two people walk past each other, the nearer "
                   "hiding the other)");
    app.add_option("--turn-speed", options.script.turnSpeed, "deg/s of --script turn")
        ->check(CLI::Range(1.0, 1000.0))->capture_default_str();
    app.add_option("--empty-rate", options.emptyRate, "share of frames without people")
        ->check(CLI::Range(0.0, 1.0))->capture_default_str();
    app.add_option("--occluders", options.occluderRate, "chance of a hand in front of a face")
        ->check(CLI::Range(0.0, 1.0))->capture_default_str();
    app.add_flag("--face-variety", options.faceVariety,
                 "wider skulls and faces: skull axes x0.9-1.12, the face 5 mm higher to 25 mm lower and 10 mm back "
                 "to 8 mm forward on the skull, nose, chin and jaw x0.8-1.2");
    app.add_flag("--body-variety", options.bodyVariety,
                 "bodies placed apart from the heads: the top of the body 140-240 mm below the head centre, "
                 "+-25 mm sideways, 10 mm before to 60 mm behind it");
    app.add_flag("--body-lean", options.bodyLean,
                 "bodies leaning on their own: 10 degrees back to 15 forward, turned +-20 beyond their share of "
                 "the head's yaw, tilted +-8 degrees");
    app.add_flag("--head-pivot", options.headPivot,
                 "heads turning about a joint 35-60 mm below and up to 25 mm behind their centre, the body "
                 "hanging from it");
    app.add_flag("--neck-pitch", options.neckPitch,
                 "necks leaning with 0-35 % of the head's pitch, carrying the joint over the body");
    app.add_flag("--upright-neck", options.uprightNeck,
                 "necks rising from the body, their top 12 mm before to 24 mm behind the joint, 42-66 mm thick, "
                 "instead of turning with the head");
    app.add_option("--head-warp", options.headWarp,
                   "heads bent by four smooth waves, symmetric about the face's mid-plane, that move the skin by "
                   "up to this many mm (0: none)")
        ->check(CLI::Range(0.0, 20.0));
    app.add_option("--min-distance", options.minDistance, "nearest head depth, mm")->capture_default_str();
    app.add_option("--max-distance", options.maxDistance, "farthest head depth, mm")->capture_default_str();
    app.add_option("--max-pitch", options.maxPitch, "pitch range +-, degrees")->capture_default_str();
    app.add_option("--max-yaw", options.maxYaw, "yaw range +-, degrees")->capture_default_str();
    app.add_option("--max-roll", options.maxRoll, "roll range +-, degrees")->capture_default_str();
    app.add_option("--noise", artifacts.disparityNoise, "disparity noise, sub-pixel steps")->capture_default_str();
    app.add_flag("--clean", clean, "ideal depth without camera artefacts");
    // The macro returns from main when the help was asked for or an argument is wrong, so the
    // checks below see parsed values.
    CLI11_PARSE(app, argc, argv);

    if (!poseText.empty()) {
        std::array<double, 6> pose;
        if (!parsePose(poseText, pose)) {
            std::cerr << "kestrune-synth: --pose wants six numbers X,Y,Z,PITCH,YAW,ROLL, got \"" << poseText << "\"\n";
            return 2;
        }
        options.pose = pose;
    }
    // The name is read into a string first, so that without --script the motion keeps its default
    // and a wrong name gets its own message.
    if (!scriptText.empty() && !parseScriptedMotion(scriptText, options.script.motion)) {
        std::cerr << "kestrune-synth: --script wants still, turn or cross, got \"" << scriptText << "\"\n";
        return 2;
    }
    // The two limits depend on one another, so they are tested together after parsing; equal
    // limits pass. Exit code 2 marks wrong arguments found here, 1 a failure to write.
    if (options.minDistance < 300 || options.maxDistance < options.minDistance) {
        std::cerr << "kestrune-synth: head distances must satisfy 300 <= min <= max\n";
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::cerr << "kestrune-synth: " << out << ": cannot create directory: " << ec.message() << "\n";
        return 1;
    }
    std::string error;
    // Written before the frames, so that an unwritable directory ends the run before the rendering
    // starts.
    if (!writeCameraInfo(out, CameraInfo{}, error)) {
        std::cerr << "kestrune-synth: " << error << "\n";
        return 1;
    }

    const PinholeCamera camera = kinectCamera();
    // Sized in advance: a task writes to the element of its own frame, so no lock is needed and
    // the labels end up in frame order, whatever order the frames finish in.
    std::vector<FrameLabels> labels(static_cast<size_t>(options.frames));
    std::atomic<int> done{0}, failed{0};
    std::string firstError;
    std::mutex errorMutex;
    const bool progress = isatty(STDERR_FILENO);
    // The frames run in no fixed order, so renderFrame() gets the frame's index and not a random
    // engine shared between the tasks.
    tbb::parallel_for(0, options.frames, [&](int i) {
        // After a failure the frames not yet started are passed over; those already being rendered
        // still finish.
        if (failed.load()) return;
        SynthFrame frame = renderFrame(options, camera, artifacts, clean, i);
        std::string writeError;
        if (!writeDepthFrame(out + "/" + frameFileName(i), frame.depth, writeError)) {
            std::lock_guard<std::mutex> lock(errorMutex);
            // failed++ yields the count before it, so only the first task to get here sees 0 and
            // stores its message. The lock keeps two tasks from writing the string together.
            if (!failed++) firstError = writeError;
            return;
        }
        labels[static_cast<size_t>(i)] = frame.labels;
        // The increment hands each task a different count, so a multiple of 50 is printed by one
        // task alone.
        const int n = ++done;
        if (progress && n % 50 == 0) std::fprintf(stderr, "\rrendered %d / %d", n, options.frames);
    });
    if (progress) std::fprintf(stderr, "\n");
    // parallel_for has returned, so no task is left and firstError can be read without the lock.
    // After a failure this run writes no poses.jsonl.
    if (failed) {
        std::cerr << "kestrune-synth: " << firstError << "\n";
        return 1;
    }
    std::ofstream poses(out + "/poses.jsonl", std::ios::binary);
    for (const FrameLabels& l : labels) poses << posesLine(l) << "\n";
    // A failed open sets the stream's error state, which lasts through the loop, so this one test
    // catches it too.
    if (!poses) {
        std::cerr << "kestrune-synth: " << out << "/poses.jsonl: cannot write\n";
        return 1;
    }
    std::cout << "wrote " << options.frames << " frames to " << out << "\n";
    return 0;
}
