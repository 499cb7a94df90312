// kestrune-bench: timings of the estimator and its stages on typical frames.

#include <filesystem>
#include <iostream>
#include <random>

#include <benchmark/benchmark.h>
#include <tbb/info.h>

#include "acquisition/point_cloud.h"
#include "bench/bench_inputs.h"
#include "core/estimation_defaults.h"
#include "estimation/feature_channels.h"
#include "estimation/patch_voting.h"
#include "estimation/vote_clustering.h"
#include "estimation/window_integral.h"

namespace {

// Shared by all benchmarks and filled by main before registerAll. Registered benchmarks hold
// references into `scenes`, so that vector must not grow or be reassigned afterwards.
BenchInputs inputs;

// Takes the thresholds from the loaded parameters, and leaves stride and thread count to the
// benchmark, which varies them.
EstimatorSettings settingsFor(int stride, int threads) {
    EstimatorSettings s;
    s.maxVariance = inputs.params.maxVariance;
    s.clusterRadiusRatio = inputs.params.clusterRadiusRatio;
    s.refineRadiusRatio = inputs.params.refineRadiusRatio;
    s.headThreshold = inputs.params.headThreshold;
    s.stride = stride;
    s.threads = threads;
    return s;
}

// Needs a loaded forest with at least one tree. The stages below take their patch size from this
// tree and use it for the whole forest.
const RegressionTree& firstTree() { return *inputs.estimator.forest()->trees.front(); }

// The result vectors live outside the timed loop and are only cleared in it, so their capacity
// carries over and later iterations need not grow them from nothing.
void estimateFrames(benchmark::State& state, const BenchScene& scene, int stride, int threads) {
    const EstimatorSettings s = settingsFor(stride, threads);
    std::vector<Vote> votes;
    std::vector<HeadPose> means;
    std::vector<VoteCluster> clusters;
    size_t frame = 0, voteCount = 0, heads = 0;
    for (auto _ : state) {
        votes.clear(), means.clear(), clusters.clear();
        // Cycles through the scene's frames, 0, 1, 2, 0 and so on for three, so the time is an
        // average over them rather than that of a single frame.
        inputs.estimator.estimateInto(scene.clouds[frame++ % scene.clouds.size()], s, minForegroundProbability, votes,
                                      means, clusters);
        voteCount += votes.size();
        heads += means.size();
    }
    // kAvgIterations divides the sum by the iterations: 900 votes over 3 iterations are reported
    // as 300.
    state.counters["votes"] = benchmark::Counter(double(voteCount), benchmark::Counter::kAvgIterations);
    state.counters["heads"] = benchmark::Counter(double(heads), benchmark::Counter::kAvgIterations);
}

// The estimator's setup: search window and the interleaved integrals over it.
void setupStage(benchmark::State& state, const BenchScene& scene, int threads) {
    // Declared before the loop so that their construction is not timed and each iteration writes
    // into the same objects.
    PatchRect window;
    JointIntegral joint;
    size_t frame = 0;
    for (auto _ : state) {
        buildWindowIntegral(scene.clouds[frame++ % scene.clouds.size()], firstTree().patchWidth,
                            firstTree().patchHeight, threads, window, joint);
        benchmark::DoNotOptimize(joint);
    }
}

// The same through the whole-image channel images and cv::integral.
void literalSetupStage(benchmark::State& state, const BenchScene& scene) {
    FeatureChannels fc;
    size_t frame = 0;
    for (auto _ : state) {
        buildFeatureChannels(scene.clouds[frame++ % scene.clouds.size()], firstTree().patchWidth,
                             firstTree().patchHeight, fc);
        benchmark::DoNotOptimize(fc.joint);
    }
}

// The channels and the grid are prepared once, before timing starts, so the loop measures
// votePatches alone. Only the scene's first frame is used, which gives every iteration the same
// work.
void votingStage(benchmark::State& state, const BenchScene& scene, int stride, int threads) {
    FeatureChannels fc;
    buildFeatureChannels(scene.clouds[0], firstTree().patchWidth, firstTree().patchHeight, fc);
    const PatchGrid grid{fc.searchWindow, firstTree().patchWidth, firstTree().patchHeight, stride};
    std::vector<Vote> votes;
    for (auto _ : state) {
        votes.clear();
        votePatches(*inputs.estimator.packedForest(), {scene.clouds[0], fc.joint}, grid, inputs.params.maxVariance,
                    minForegroundProbability, threads, votes);
    }
    // `votes` is cleared at the start of each iteration, so this is the count of the last one and
    // not a running sum.
    state.counters["votes"] = double(votes.size());
}

// Voting with only the first `trees` trees of the forest, serial: the growth with the tree count.
void votingWithTrees(benchmark::State& state, const BenchScene& scene, size_t trees) {
    // The subset owns copies of the trees, because the estimator's forest must stay whole for the
    // other benchmarks. `trees` must not exceed the size of that forest. Copying and packing
    // happen before the loop and are not timed.
    RegressionForest subset(static_cast<int>(trees));
    for (size_t t = 0; t < trees; ++t)
        subset.trees[t] = std::make_unique<RegressionTree>(*inputs.estimator.forest()->trees[t]);
    const PackedForest packed(subset);
    FeatureChannels fc;
    buildFeatureChannels(scene.clouds[0], firstTree().patchWidth, firstTree().patchHeight, fc);
    const PatchGrid grid{fc.searchWindow, firstTree().patchWidth, firstTree().patchHeight, 5};
    std::vector<Vote> votes;
    for (auto _ : state) {
        votes.clear();
        votePatches(packed, {scene.clouds[0], fc.joint}, grid, inputs.params.maxVariance, minForegroundProbability, 1,
                    votes);
    }
}

// `stride` reaches the clustering only through the settings, and should be the one the votes were
// cast with. The tree count is that of the loaded forest, for synthetic votes too.
void clusteringStage(benchmark::State& state, const std::vector<Vote>& votes, int stride) {
    const EstimatorSettings s = settingsFor(stride, 1);
    const int trees = static_cast<int>(inputs.estimator.forest()->trees.size());
    std::vector<HeadPose> means;
    std::vector<VoteCluster> clusters;
    for (auto _ : state) {
        means.clear(), clusters.clear();
        clusterVotes(votes, trees, s, means, clusters);
    }
    state.counters["votes"] = double(votes.size());
    state.counters["heads"] = double(means.size());
}

// Votes around three head centres with 15 % clutter, like a busy frame.
std::vector<Vote> syntheticVotes(size_t count) {
    // A fixed seed, so that repeated runs cluster the same votes and their timings can be
    // compared.
    std::mt19937 rng(3);
    std::normal_distribution<float> near(0.0f, 25.0f);
    std::uniform_real_distribution<float> anywhere(-800.0f, 800.0f);
    const float centres[3][3] = {{-300, -50, 1500}, {0, -80, 1300}, {350, 0, 1900}};
    std::vector<Vote> votes(count);
    for (Vote& v : votes) {
        // The remainders 0 to 14 out of 100 make the 15 % clutter.
        if (rng() % 100 < 15) {
            // Clutter depth lies between 1200 and 2800, around the heads' own range. A braced list
            // is evaluated left to right, so the random draws land in the same fields each time.
            v.pose = {anywhere(rng), anywhere(rng), 2000 + anywhere(rng), anywhere(rng), anywhere(rng), 0};
        } else {
            const float* c = centres[rng() % 3];
            v.pose = {c[0] + near(rng), c[1] + near(rng), c[2] + near(rng), near(rng), near(rng), near(rng)};
        }
    }
    return votes;
}

// A new estimator in each iteration makes every load start from nothing; its construction and
// destruction are part of the time. The tree files are read again each time, so they must exist
// until the benchmarks have run.
void loadForestCase(benchmark::State& state) {
    std::ostream discarded(nullptr);  // no buffer: the progress lines go nowhere
    for (auto _ : state) {
        PoseEstimator estimator;
        const bool ok = estimator.loadForest(inputs.params.treePathPrefix.c_str(), inputs.params.treeCount, discarded);
        if (!ok) state.SkipWithError("forest did not load");
    }
}

void projectionCase(benchmark::State& state, const BenchScene& scene) {
    cv::Mat cloud;
    // The cloud gets its size once, outside the loop, so that shaping it is not counted as
    // projection time.
    shapePointCloud(cloud);
    for (auto _ : state) {
        benchmark::DoNotOptimize(projectDepthMap(scene.depths[0].ptr<uint16_t>(), cloudCols, scene.focalLength,
                                                 inputs.params.maxDistance, cloud));
    }
}

// Must run after the inputs are complete. Benchmark arguments are stored by value until the run,
// so scenes and vote lists go in through std::cref: that avoids copying them, but they have to
// outlive the run.
void registerAll() {
    // A thread count of 1 gives "/serial", 0 gives "/all-cores" and 4 gives "/threads:4".
    auto mode = [](int threads) {
        return threads == 1 ? std::string("/serial") : threads == 0 ? std::string("/all-cores")
                                                                     : "/threads:" + std::to_string(threads);
    };
    for (const BenchScene& scene : inputs.scenes) {
        // Real time is used because the CPU time of the calling thread would leave out the work
        // done on other threads. The four scenes, three strides and two modes make 24 benchmarks.
        for (int stride : {3, 5, 10})
            for (int threads : {0, 1})
                benchmark::RegisterBenchmark(
                    ("estimate/" + scene.name + "/stride:" + std::to_string(stride) + mode(threads)).c_str(),
                    estimateFrames, std::cref(scene), stride, threads)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
    }
    // prepareBenchInputs adds the one-head scene first, and the fixed names below rely on that
    // order.
    const BenchScene& one = inputs.scenes.front();
    // One thread and all cores at stride 5 are already registered by the loop above; these fill in
    // the steps between.
    for (int threads : {2, 4, 8})
        benchmark::RegisterBenchmark(("estimate/one-head/stride:5" + mode(threads)).c_str(), estimateFrames,
                                     std::cref(one), 5, threads)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    // A serial estimate at once on each core the all-cores arena takes. The time column is the
    // wall time per estimate with every core busy (Google Benchmark divides it by the threads),
    // the CPU column one estimate's time on a loaded core: what the cores give together when they
    // share only the forest and the frames.
    benchmark::RegisterBenchmark("estimate/one-head/stride:5/serial/on-every-core", estimateFrames, std::cref(one), 5,
                                 1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Threads(tbb::info::default_concurrency());
    for (int threads : {1, 4, 0})
        benchmark::RegisterBenchmark(("stage/setup/one-head" + mode(threads)).c_str(), setupStage, std::cref(one),
                                     threads)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::RegisterBenchmark("stage/setup-whole-image/one-head", literalSetupStage, std::cref(one))
        ->Unit(benchmark::kMillisecond);
    for (int threads : {1, 0})
        benchmark::RegisterBenchmark(("stage/voting/one-head/stride:5" + mode(threads)).c_str(),
                                     votingStage, std::cref(one), 5, threads)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    const size_t trees = inputs.estimator.forest()->trees.size();
    // One tree and the whole forest are the two ends of the growth: with 10 trees, the difference
    // divided by 9 is the mean cost of a further tree.
    for (size_t n : {size_t(1), trees})
        benchmark::RegisterBenchmark(("stage/voting/one-head/stride:5/serial/trees:" + std::to_string(n)).c_str(),
                                     votingWithTrees, std::cref(one), n)
            ->Unit(benchmark::kMillisecond);
    {
        FeatureChannels fc;
        buildFeatureChannels(one.clouds[0], firstTree().patchWidth, firstTree().patchHeight, fc);
        // Static because the benchmark keeps a reference to it and runs long after this block has
        // ended. The votes are cast here, during registration, even when a filter later leaves the
        // clustering benchmark out.
        static std::vector<Vote> frameVotesOfOneHead;
        const PatchGrid grid{fc.searchWindow, firstTree().patchWidth, firstTree().patchHeight, 5};
        votePatches(*inputs.estimator.packedForest(), {one.clouds[0], fc.joint}, grid,
                    inputs.params.maxVariance, minForegroundProbability, 0, frameVotesOfOneHead);
        benchmark::RegisterBenchmark("stage/clustering/one-head/stride:5", clusteringStage,
                                     std::cref(frameVotesOfOneHead), 5)
            ->Unit(benchmark::kMillisecond);
    }
    static std::vector<std::vector<Vote>> voteSets;
    // All sets are added before any reference is taken in the next loop, since a growing outer
    // vector would move its elements and leave such references dangling.
    for (size_t n : {size_t(10000), size_t(100000), size_t(1000000)}) voteSets.push_back(syntheticVotes(n));
    for (const auto& votes : voteSets)
        benchmark::RegisterBenchmark(("clustering/votes:" + std::to_string(votes.size())).c_str(), clusteringStage,
                                     std::cref(votes), 1)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("loadForest", loadForestCase)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("projection/one-head", projectionCase, std::cref(one))->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    // Takes the library's own flags out of argv before anything else looks at the arguments.
    benchmark::Initialize(&argc, argv);
    for (const std::string& line : machineDescription()) {
        std::cout << line << '\n';
        const size_t colon = line.find(':');
        // The first colon ends the key, so colons inside the value are kept; the 2 skips the colon
        // and the space after it.
        benchmark::AddCustomContext(line.substr(0, colon), line.substr(colon + 2));
    }
    std::string error;
    // Started through PATH, argv[0] may carry no directory; the empty result is then replaced by
    // the current directory.
    const std::string toolDir = std::filesystem::path(argv[0]).parent_path().string();
    if (!prepareBenchInputs(toolDir.empty() ? "." : toolDir, inputs, error)) {
        std::cerr << "kestrune-bench: " << error << std::endl;
        // A failed preparation may already have written part of a forest, so the scratch directory
        // is cleared on this way out too.
        removeBenchScratch();
        return 1;
    }
    std::cout << "Forest: " << inputs.forestSource << "\nFrames: " << inputs.sceneSource << "\nFrame budget: 33.3 ms"
              << std::endl;
    // Context entries are printed in the report's header, so they have to be added before the
    // benchmarks run.
    benchmark::AddCustomContext("Forest", inputs.forestSource);
    benchmark::AddCustomContext("Frames", inputs.sceneSource);
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Only now can the files go: the loadForest benchmark reads a generated forest from this
    // directory during the run.
    removeBenchScratch();
    return 0;
}
