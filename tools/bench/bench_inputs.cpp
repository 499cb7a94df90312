/*
 * Fills a BenchInputs in two steps, the forest first and the scenes second, because the point
 * clouds are made with the maximum distance that comes with the forest's parameters. Both steps
 * have a fallback generated on the spot, and the source strings record which way was taken. Depth
 * maps, whether read from disk or rendered in memory, pass through addCloud, which keeps each one
 * beside its cloud. Generated files share one directory per process, which stays until
 * removeBenchScratch is called.
 */
#include "bench/bench_inputs.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "acquisition/point_cloud.h"
#include "common/procedural_scene.h"
#include "common/random_forest.h"
#include "common/recording.h"
#include "service/config_file.h"

namespace fs = std::filesystem;

namespace {

// Relative to the working directory, so where the benchmark is started from decides whether this
// forest or a random one is used.
constexpr const char* bundledConfig = "models/forest.cfg";
constexpr int framesPerScene = 3;

// The process id keeps runs at the same time apart, while repeated calls in one process give the
// same path.
fs::path scratchDir() {
    return fs::temp_directory_path() / ("kestrune-bench-" + std::to_string(getpid()));
}

// Both branches only settle `params`; the load below is common to them. The random forest is
// written into the scratch directory, which the caller has to create first.
bool prepareForest(BenchInputs& in, std::string& error) {
    std::ifstream config(bundledConfig);
    if (config) {
        readConfigValues(config, in.params);
        in.forestSource = std::string(bundledConfig) + " (" + std::to_string(in.params.treeCount) + " trees)";
    } else {
        RandomTreeShape shape;
        shape.depth = 15;
        shape.patchSize = 80;
        in.params.treePathPrefix = (scratchDir() / "tree").string();
        in.params.treeCount = 10;
        in.params.maxDistance = hostMaxDistance;
        if (!writeRandomForest(in.params.treePathPrefix, in.params.treeCount, 1, shape, error)) return false;
        // These numbers are written out by hand and have to follow the shape and tree count set
        // above.
        in.forestSource = "random forest, 10 trees of depth 15, 80x80 patches";
    }
    in.params.stride = usableStride(in.params.stride);
    const bool ok = in.estimator.loadForest(in.params.treePathPrefix.c_str(), in.params.treeCount, std::cerr);
    if (!ok) error = "could not read forest " + in.params.treePathPrefix;
    return ok;
}

// `scene.focalLength` must be set before the first call, since the projection uses it. Pushing to
// both vectors here keeps clouds[i] and depths[i] a pair.
void addCloud(BenchScene& scene, const cv::Mat& depth, int32_t maxDistance) {
    cv::Mat cloud;
    shapePointCloud(cloud);
    projectDepthMap(depth.ptr<uint16_t>(), depth.cols, scene.focalLength, maxDistance, cloud);
    scene.clouds.push_back(cloud);
    scene.depths.push_back(depth);
}

// Frames of kestrune-synth with `people` people; false when the tool is not there or fails.
bool synthScene(const std::string& toolDir, int people, BenchScene& scene, int32_t maxDistance) {
    const fs::path tool = fs::path(toolDir) / "kestrune-synth";
    if (!fs::exists(tool)) return false;
    const fs::path out = scratchDir() / ("synth-" + std::to_string(people));
    const std::string command = tool.string() + " --out " + out.string() + " --frames " +
                                std::to_string(framesPerScene) + " --seed 7 --people " + std::to_string(people) +
                                " >/dev/null 2>&1";
    // Any non-zero result, including a shell that could not run the tool, sends the caller to the
    // procedural scenes.
    if (std::system(command.c_str()) != 0) return false;
    CameraInfo camera;
    std::vector<std::string> frames;
    std::string error;
    if (!readCameraInfo(out.string(), camera, error) || !listFrames(out.string(), frames, error)) return false;
    scene.focalLength = focalLengthOf(camera);
    for (const std::string& frame : frames) {
        cv::Mat depth;
        // Failing here can leave earlier frames in `scene`; the caller then replaces the whole
        // scene, so they do not mix with procedural ones.
        if (!readDepthFrame(frame, cloudCols, cloudRows, depth, error)) return false;
        addCloud(scene, depth, maxDistance);
    }
    return true;
}

BenchScene proceduralScene(const std::string& name, const std::vector<ScenePerson>& people, float wall,
                           int32_t maxDistance) {
    BenchScene scene;
    scene.name = name;
    SceneSetup setup;
    // Used only for turning depth into points; rendering takes the focal length held in `setup`,
    // so the two need to agree for the clouds to keep their shape.
    scene.focalLength = focalLengthFrom(120, 0.1042 * 2.0);
    for (int f = 0; f < framesPerScene; ++f) {
        // The list is copied afresh for each frame so that the shift counts from the starting
        // place: a person at x = 0 stands at 0, 15 and 30. Shifting the previous frame's list
        // would give 0, 15 and 45.
        setup.people = people;
        for (ScenePerson& p : setup.people) p.x += 15.0f * f;
        setup.wallDepth = wall;
        addCloud(scene, renderDepthFrame(setup), maxDistance);
    }
    return scene;
}

}  // namespace

bool prepareBenchInputs(const std::string& toolDir, BenchInputs& in, std::string& error) {
    std::error_code ec;
    // An error here is not reported at once; if the random forest is needed, writing it into the
    // missing directory is what fails.
    fs::create_directories(scratchDir(), ec);
    const bool ok = prepareForest(in, error);
    if (ok) {
        const int32_t maxDistance = in.params.maxDistance;
        BenchScene one, three;
        one.name = "one-head";
        three.name = "three-heads";
        // Both scenes come from the same source, so that one `sceneSource` text holds for both. If
        // only the second synth run fails, the first scene is replaced too.
        if (synthScene(toolDir, 1, one, maxDistance) && synthScene(toolDir, 3, three, maxDistance)) {
            in.sceneSource = "kestrune-synth frames (seed 7)";
        } else {
            in.sceneSource = "procedural frames";
            one = proceduralScene("one-head", {{0, -50, 1400}}, 3500, maxDistance);
            three = proceduralScene("three-heads", {{-450, -30, 1600}, {0, -80, 1300}, {420, 0, 1900}}, 3500,
                                    maxDistance);
        }
        in.scenes.push_back(std::move(one));
        in.scenes.push_back(std::move(three));
        // Nothing nearer than the maximum distance, and a wall inside it filling every pixel.
        const float far = static_cast<float>(std::max(1, maxDistance)) + 500.0f;
        in.scenes.push_back(proceduralScene("empty-room", {}, far, maxDistance));
        in.scenes.push_back(
            proceduralScene("full-foreground", {}, static_cast<float>(std::max(1, maxDistance)) * 0.8f, maxDistance));
    }
    return ok;
}

// Does nothing when the directory is not there, and ignores errors, so it can be called after a
// failed preparation as well.
void removeBenchScratch() {
    std::error_code ec;
    fs::remove_all(scratchDir(), ec);
}

// main splits each line at its first colon and skips one space, so every entry has to keep the
// form "key: value".
std::vector<std::string> machineDescription() {
    std::string cpu = "unknown CPU";
    std::ifstream info("/proc/cpuinfo");
    for (std::string line; std::getline(info, line);) {
        // Linux repeats this entry for each logical processor; the first one is enough.
        if (line.rfind("model name", 0) == 0) {
            cpu = line.substr(line.find(':') + 2);
            break;
        }
    }
    return {"CPU: " + cpu, "Cores: " + std::to_string(std::thread::hardware_concurrency()),
            std::string("Compiler: ") + __VERSION__};
}
