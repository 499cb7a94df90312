/*
 * Turns recordings into the patches of one tree. listTrainingFrames gathers paths, labels and
 * camera data without loading depth images; drawTreePatches then picks a random subset of the
 * frames, reads them in parallel and samples patches from each. Random engines are keyed by seed,
 * tree and frame, and results are joined in the chosen order, so the thread count does not change
 * the patches.
 */
#include "train/training_frames.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <numeric>

#include <tbb/parallel_for.h>

#include "acquisition/point_cloud.h"
#include "common/seeded_engine.h"
#include "estimation/feature_channels.h"

// Appends to `frames`. If a recording fails, the frames of those before it are already in the
// list.
bool listTrainingFrames(const std::vector<std::string>& recordings, std::vector<TrainingFrame>& frames,
                        std::string& error) {
    for (const std::string& dir : recordings) {
        LabelledRecording r;
        if (!readLabelledRecording(dir, r, error)) return false;
        // The focal length is kept with each frame, since recordings may come from different
        // cameras.
        const float focal = focalLengthOf(r.camera);
        for (size_t i = 0; i < r.frames.size(); ++i)
            frames.push_back({r.frames[i], r.labels[i], focal, r.camera.width, r.camera.height});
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
    // Stream 10 picks the frames and streams from 11 up draw the patches, so the two never share
    // an engine for the same seed.
    std::mt19937_64 pick = seededEngine(seed, 10, static_cast<uint64_t>(tree));
    // Fisher-Yates with our own draws, so the choice does not depend on the standard library.
    for (size_t i = chosen.size(); i > 1; --i) std::swap(chosen[i - 1], chosen[pick() % i]);
    // The front of the shuffled list is a random choice without repeats. With fewer frames than
    // imagesPerTree, all are kept.
    chosen.resize(std::min(chosen.size(), static_cast<size_t>(s.imagesPerTree)));

    patches = PatchSet{};
    patches.patchWidth = s.patchWidth;
    patches.patchHeight = s.patchHeight;
    // Reserved up front: growing by doubling would hold the depths twice while they are copied.
    size_t most = 0;
    for (size_t k : chosen) most += mostPatches(frames[k].labels, s.sampling);
    try {
        patches.reserve(most);
    } catch (const std::exception&) {
        // More than the machine gives at once: the set grows as it is gathered instead.
    }
    std::mutex errorMutex;
    bool failed = false;
    // In chunks, so that only one chunk's patches exist twice while they are gathered.
    const size_t chunk = 256;
    // `failed` is read without the lock here because parallel_for has returned by then and no task
    // is running.
    for (size_t first = 0; first < chosen.size() && !failed; first += chunk) {
        const size_t last = std::min(chosen.size(), first + chunk);
        // One slot per frame, so the tasks write their patches without a lock.
        std::vector<PatchSet> perFrame(last - first);
        tbb::parallel_for(first, last, [&](size_t k) {
            const TrainingFrame& f = frames[chosen[k]];
            cv::Mat depth;
            std::string readError;
            if (!readDepthFrame(f.path, f.width, f.height, depth, readError)) {
                std::lock_guard<std::mutex> lock(errorMutex);
                // Keeps the first error reported; later ones in the same chunk are dropped.
                if (!failed) error = readError;
                failed = true;
                return;
            }
            cv::Mat cloud;
            shapePointCloud(cloud);
            projectDepthMap(depth.ptr<uint16_t>(), depth.cols, f.focal, s.maxDistance, cloud);
            FeatureChannels channels;
            buildFeatureChannels(cloud, s.patchWidth, s.patchHeight, channels);
            // Uses the frame's index in the full list, not its place in the shuffle, so neither
            // that place nor the thread affects its patches.
            std::mt19937_64 engine = seededEngine(seed, 11 + static_cast<uint64_t>(tree), chosen[k]);
            PatchSet& out = perFrame[k - first];
            out.patchWidth = s.patchWidth;
            out.patchHeight = s.patchHeight;
            samplePatches(channels, f.labels, f.focal, s.sampling, engine, out);
        });
        for (PatchSet& p : perFrame) {
            patches.append(p);
            // Frees the frame's copy as soon as it is joined, before the next one is copied.
            p = PatchSet{};
        }
    }
    // `patches` may be partly filled at this point, so the caller must not use it after a failure.
    if (failed) return false;
    return true;
}
