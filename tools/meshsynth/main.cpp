// kestrune-meshsynth: renders labelled depth recordings of triangle-mesh people.

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <tbb/parallel_for.h>

#include "meshsynth/mesh_file.h"
#include "meshsynth/mesh_scene.h"

namespace {

constexpr const char* toolName = "kestrune-meshsynth";

// The >> skips blanks in front of a number, but the comma must follow it directly: "1, 2" passes
// and "1 ,2" does not. On failure the leading entries of pose may already be overwritten, so use
// it only after true.
bool parsePose(const std::string& text, std::array<double, 6>& pose) {
    std::istringstream in(text);
    for (int i = 0; i < 6; ++i) {
        if (!(in >> pose[i]) || !std::isfinite(pose[i])) return false;
        if (i < 5 && in.get() != ',') return false;
    }
    // Anything left after the sixth number, even a blank, fails the parse.
    return in.peek() == EOF;
}

// Returns the exit status so that main can leave with one return statement. Bad arguments end with
// 2, failures in reading or writing with 1.
int usage(const std::string& message) {
    std::cerr << toolName << ": " << message << "\n";
    return 2;
}

const char* description =
    "Renders labelled depth recordings (frame PNGs, camera.json, poses.jsonl) of triangle-mesh people: "
    "lofted heads with their own face, ears, hair, beard or cap, on an upright neck and a torso or shoulders, "
    "through a z-buffer and a structured-light camera model. The labelled centre of a head is the centre of "
    "the skull: the midpoint between the ear canals in x, halfway between the top of the skull and the chin "
    "in y, halfway between the brow between the eyes and the back of the skull in z (sensor mm). Angles are "
    "Rx(pitch)·Ry(yaw)·Rz(roll) in degrees, the face along R·(0,0,-1).";

}  // namespace

// The options are checked before any file is read or written, and the head meshes are loaded
// before the output directory is made, so a faulty mesh leaves no directory behind. The labels go
// out last, once every frame has been written.
int main(int argc, char** argv) {
    CLI::App app{description};
    std::string out, poseText, sweepText;
    std::vector<std::string> headMeshPaths;
    MeshSceneOptions o;
    // Optional, so that an angle of 0 can be told from one that was not given.
    std::optional<double> from, to;
    app.add_option("--out", out, "output recording directory")->required();
    app.add_option("--frames", o.frames, "number of frames")->required()->check(CLI::Range(1, 10000000));
    app.add_option("--seed", o.seed, "seed of people, poses and noise")->required();
    app.add_option("--people", o.people, "people in every frame")->check(CLI::Range(1, 3))->capture_default_str();
    app.add_option("--pose", poseText, "first head pose X,Y,Z,PITCH,YAW,ROLL (mm, degrees) in every frame");
    app.add_option("--sweep", sweepText, "first head's angle pitch|yaw|roll steps from --from to --to over the "
                                         "frames; the other angles from --pose, else 0");
    app.add_flag("--new-people", o.newPeople, "a new person every frame also with --pose and --sweep");
    app.add_option("--from", from, "first angle of the sweep, degrees");
    app.add_option("--to", to, "last angle of the sweep, degrees");
    app.add_option("--max-pitch", o.maxPitch, "random pitch within +-, degrees")->check(CLI::Range(0.0, 90.0))->capture_default_str();
    app.add_option("--max-yaw", o.maxYaw, "random yaw within +-, degrees")->check(CLI::Range(0.0, 90.0))->capture_default_str();
    app.add_option("--max-roll", o.maxRoll, "random roll within +-, degrees")->check(CLI::Range(0.0, 90.0))->capture_default_str();
    app.add_option("--min-distance", o.minDistance, "nearest head depth, mm")->capture_default_str();
    app.add_option("--max-distance", o.maxDistance, "farthest head depth, mm")->capture_default_str();
    app.add_option("--shoulders-rate", o.shouldersRate, "chance of shoulders only instead of a torso")
        ->check(CLI::Range(0.0, 1.0))->capture_default_str();
    app.add_option("--wall-rate", o.wallRate, "chance of a wall behind the people")
        ->check(CLI::Range(0.0, 1.0))->capture_default_str();
    app.add_flag("--clean", o.clean, "ideal depth without camera artefacts");
    // Each use of the option takes exactly one path, and the paths of repeated uses are collected
    // in order.
    app.add_option("--head-mesh", headMeshPaths,
                   "OBJ head for every person instead of the drawn ones: mm, x right, y down, z away from the face, "
                   "the head centre at the origin (tools/meshsynth/export_mne_head.py writes one); given again, "
                   "each person takes one of them")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_flag("--head-morph", o.headMorph,
                 "with --head-mesh: each person's head a morph of it, of the person's size, its width and length "
                 "+-8 %, with smooth mirrored bumps of up to 6 mm over the face and 8 mm over the skull");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports a request for help through the same exception, with exit code 0. Its
        // various error codes all become 2, to agree with usage().
        return app.exit(e) == 0 ? 0 : 2;
    }

    if (!poseText.empty()) {
        std::array<double, 6> pose;
        if (!parsePose(poseText, pose)) return usage("--pose wants six numbers X,Y,Z,PITCH,YAW,ROLL, got \"" + poseText + "\"");
        // parsePose has refused infinities and NaN, so plain comparisons are enough here.
        if (pose[2] < 300 || pose[2] > 10000 || std::abs(pose[0]) > 10000 || std::abs(pose[1]) > 10000)
            return usage("--pose: the head must be 300 to 10000 mm from the camera and within 10000 mm of its axis");
        for (int i = 3; i < 6; ++i)
            if (std::abs(pose[i]) > 180) return usage("--pose: angles must lie within +-180 degrees");
        o.pose = pose;
    }
    if (!sweepText.empty()) {
        const std::map<std::string, SweepAxis> axes{{"pitch", SweepAxis::pitch}, {"yaw", SweepAxis::yaw}, {"roll", SweepAxis::roll}};
        const auto axis = axes.find(sweepText);
        if (axis == axes.end()) return usage("--sweep wants pitch, yaw or roll, got \"" + sweepText + "\"");
        if (!from || !to) return usage("--sweep needs --from and --to");
        // Written as a negation so that NaN, which fails every <=, is refused too. --from may be
        // larger than --to; the angle then falls over the frames.
        if (!(std::abs(*from) <= 180 && std::abs(*to) <= 180)) return usage("--from and --to must lie within +-180 degrees");
        o.sweep = axis->second;
        o.sweepFrom = *from;
        o.sweepTo = *to;
    } else if (from || to) {
        // A lone --from or --to would have no effect, so it is an error rather than silently
        // ignored.
        return usage("--from and --to belong to --sweep");
    }
    // Negated for NaN as above. Equal distances are allowed.
    if (!(o.minDistance >= 500 && o.minDistance <= o.maxDistance && o.maxDistance <= 4000))
        return usage("head distances must satisfy 500 <= min <= max <= 4000");

    if (o.headMorph && headMeshPaths.empty()) return usage("--head-morph needs --head-mesh");

    std::string error;
    // Sized once and never resized: o.headMeshes holds pointers into this vector, which a
    // reallocation would leave dangling. It must also outlive the rendering below, where the
    // frames read the meshes through those pointers.
    std::vector<TriangleMesh> headMeshes(headMeshPaths.size());
    for (size_t i = 0; i < headMeshPaths.size(); ++i) {
        if (!readObjMesh(headMeshPaths[i], headMeshes[i], error)) {
            std::cerr << toolName << ": " << error << "\n";
            return 1;
        }
        o.headMeshes.push_back(&headMeshes[i]);
    }
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    // Only the error code counts, because create_directories also returns false when the directory
    // already exists, and that is no failure.
    if (ec) {
        std::cerr << toolName << ": " << out << ": cannot create directory: " << ec.message() << "\n";
        return 1;
    }
    // Comes before the rendering, so an output directory that cannot be written to is noticed
    // before any frame is computed.
    if (!writeCameraInfo(out, CameraInfo{}, error)) {
        std::cerr << toolName << ": " << error << "\n";
        return 1;
    }
    const DepthCamera camera = kinectDepthCamera();
    // One slot per frame, made in advance: the parallel tasks write different elements and need no
    // lock, and the labels end up in frame order whatever order the tasks finish in.
    std::vector<FrameLabels> labels(static_cast<size_t>(o.frames));
    std::atomic<int> done{0}, failed{0};
    std::string firstError;
    std::mutex errorMutex;
    // The carriage returns that redraw the progress line only make sense on a terminal, so
    // redirected output gets none.
    const bool progress = isatty(STDERR_FILENO);
    // The range is half open, 0 to frames - 1. A frame depends on the options and its index alone,
    // so the scheduling does not change the result.
    tbb::parallel_for(0, o.frames, [&](int i) {
        // After a failure, tasks that have not started yet do nothing, while those already
        // rendering run to their end.
        if (failed.load()) return;
        MeshFrame frame = renderMeshFrame(o, camera, i);
        std::string writeError;
        if (!writeDepthFrame((std::filesystem::path(out) / frameFileName(i)).string(), frame.depth, writeError)) {
            std::lock_guard<std::mutex> lock(errorMutex);
            // The old value of the counter is tested under the lock, so just the first task to get
            // here stores its message and later failures only raise the count. The message is read
            // after parallel_for has returned, when no task can still be writing it.
            if (!failed++) firstError = writeError;
            return;
        }
        labels[static_cast<size_t>(i)] = frame.labels;
        // Each task gets its own count from the atomic increment, so every multiple of 20 is
        // printed by one task. With 45 frames the line shows 20 and 40, not 45.
        const int n = ++done;
        if (progress && n % 20 == 0) std::fprintf(stderr, "\rrendered %d / %d", n, o.frames);
    });
    if (progress) std::fprintf(stderr, "\n");
    // Leaves before poses.jsonl is written, since the slots of failed or skipped frames hold no
    // labels.
    if (failed) {
        std::cerr << toolName << ": " << firstError << "\n";
        return 1;
    }
    const std::string posesPath = (std::filesystem::path(out) / "poses.jsonl").string();
    std::ofstream poses(posesPath, std::ios::binary);
    for (const FrameLabels& l : labels) poses << posesLine(l) << "\n";
    // A failed open turns every << above into a no-op and the stream stays failed, so one test
    // after the loop catches it.
    if (!poses) {
        std::cerr << toolName << ": " << posesPath << ": cannot write\n";
        return 1;
    }
    std::cout << "wrote " << o.frames << " frames to " << out << "\n";
    return 0;
}
