#include "train/training_frames.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <numeric>

#include <tbb/parallel_for.h>

#include "acquisition/point_cloud.h"
#include "common/seeded_engine.h"
#include "estimation/feature_channels.h"

bool listTrainingFrames(const std::vector<std::string>& recordings, std::vector<TrainingFrame>& frames,
                        std::string& error) {
    for (const std::string& dir : recordings) {
        CameraInfo camera;
        std::vector<std::string> files;
        std::vector<FrameLabels> labels;
        if (!readCameraInfo(dir, camera, error) || !listFrames(dir, files, error) || !readPoses(dir, labels, error))
            return false;
        if (camera.width != cloudCols || camera.height != cloudRows) {
            error = dir + "/camera.json: frames must be " + std::to_string(cloudCols) + " x " + std::to_string(cloudRows);
            return false;
        }
        if (labels.size() != files.size()) {
            error = dir + ": poses.jsonl has " + std::to_string(labels.size()) + " lines for " +
                    std::to_string(files.size()) + " frames";
            return false;
        }
        const float focal = focalLengthFrom(camera.zpd, camera.zpps * 2.0);
        for (size_t i = 0; i < files.size(); ++i)
            frames.push_back({files[i], labels[i], focal, camera.width, camera.height});
    }
    if (frames.empty()) {
        error = "no training frames";
        return false;
    }
    return true;
}

bool drawTreePatches(const std::vector<TrainingFrame>& frames, const PatchDrawSettings& s, uint64_t seed, int tree,
                     PatchSet& patches, std::string& error) {
    std::vector<size_t> chosen(frames.size());
    std::iota(chosen.begin(), chosen.end(), size_t{0});
    std::mt19937_64 pick = seededEngine(seed, 10, static_cast<uint64_t>(tree));
    // Fisher-Yates with our own draws, so the choice does not depend on the standard library.
    for (size_t i = chosen.size(); i > 1; --i) std::swap(chosen[i - 1], chosen[pick() % i]);
    chosen.resize(std::min(chosen.size(), static_cast<size_t>(s.imagesPerTree)));

    patches = PatchSet{};
    patches.patchWidth = s.patchWidth;
    patches.patchHeight = s.patchHeight;
    // Reserved up front: growing by doubling would hold the depths twice while they are copied.
    const double patchesPerFrame = std::ceil(s.sampling.headPatches * (1.0 + s.sampling.extremeWeight)) + s.sampling.backgroundPatches;
    const size_t most = chosen.size() * static_cast<size_t>(patchesPerFrame);
    try {
        patches.reserve(most);
    } catch (const std::exception&) {
        // More than the machine gives at once: the set grows as it is gathered instead.
    }
    std::mutex errorMutex;
    bool failed = false;
    // In chunks, so that only one chunk's patches exist twice while they are gathered.
    const size_t chunk = 256;
    for (size_t first = 0; first < chosen.size() && !failed; first += chunk) {
        const size_t last = std::min(chosen.size(), first + chunk);
        std::vector<PatchSet> perFrame(last - first);
        tbb::parallel_for(first, last, [&](size_t k) {
            const TrainingFrame& f = frames[chosen[k]];
            cv::Mat depth;
            std::string readError;
            if (!readDepthFrame(f.path, f.width, f.height, depth, readError)) {
                std::lock_guard<std::mutex> lock(errorMutex);
                if (!failed) error = readError;
                failed = true;
                return;
            }
            cv::Mat cloud;
            shapePointCloud(cloud);
            projectDepthMap(depth.ptr<uint16_t>(), depth.cols, f.focal, s.maxDistance, cloud);
            FeatureChannels channels;
            buildFeatureChannels(cloud, s.patchWidth, s.patchHeight, channels);
            std::mt19937_64 engine = seededEngine(seed, 11 + static_cast<uint64_t>(tree), chosen[k]);
            PatchSet& out = perFrame[k - first];
            out.patchWidth = s.patchWidth;
            out.patchHeight = s.patchHeight;
            samplePatches(channels, f.labels, f.focal, s.sampling, engine, out);
        });
        for (PatchSet& p : perFrame) {
            patches.append(p);
            p = PatchSet{};
        }
    }
    if (failed) return false;
    return true;
}
