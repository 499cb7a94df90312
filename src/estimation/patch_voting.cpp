#include "estimation/patch_voting.h"

#include <map>
#include <memory>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

namespace {

int stepsBelow(int start, int limit, int stride) {
    if (start >= limit) return 0;
    return static_cast<int>((static_cast<long long>(limit) - start + stride - 1) / stride);
}

tbb::task_arena& arenaFor(int threads) {
    thread_local std::map<int, std::unique_ptr<tbb::task_arena>> arenas;
    auto& arena = arenas[threads];
    if (!arena) {
        int concurrency = tbb::task_arena::automatic;
        if (threads > 0) concurrency = threads;
        arena = std::make_unique<tbb::task_arena>(concurrency);
    }
    return *arena;
}

}  // namespace

int PatchGrid::rowCount() const { return stepsBelow(window.y, window.y + window.height - patchHeight, stride); }

int PatchGrid::columnCount() const { return stepsBelow(window.x, window.x + window.width - patchWidth, stride); }

void votePatchRow(const RegressionForest& forest, const FeatureChannels& channels, const PatchGrid& grid, int row,
                  float maxVariance, float minForegroundProbability, std::vector<Vote>& votes) {
    const int halfW = grid.patchWidth / 2, halfH = grid.patchHeight / 2;
    const double minValidPixels = grid.patchWidth * grid.patchHeight / 10;
    const int y = grid.window.y + row * grid.stride;
    const float* xs = channels.channelImages[0].ptr<float>(y + halfH);
    const float* ys = channels.channelImages[1].ptr<float>(y + halfH);
    const float* zs = channels.channelImages[2].ptr<float>(y + halfH);
    const int columns = grid.columnCount();
    for (int column = 0; column < columns; ++column) {
        const int x = grid.window.x + column * grid.stride;
        const float centre[3] = {xs[x + halfW], ys[x + halfW], zs[x + halfW]};
        if (centre[2] <= 0.0f) continue;
        const PatchRect patch{x, y, grid.patchWidth, grid.patchHeight};
        if (rectangleSum(channels.maskIntegral, patch) <= minValidPixels) continue;
        for (const TreeLeaf* leaf : collectLeaves(forest, channels.featureChannels, channels.maskIntegral, patch)) {
            if (leaf->foregroundProbability < minForegroundProbability) continue;
            if (leaf->variance > maxVariance) continue;
            const float* mean = leaf->mean.ptr<float>();
            Vote vote;
            for (int k = 0; k < 3; ++k) vote.pose[k] = mean[k] + centre[k];
            for (int k = 3; k < 6; ++k) vote.pose[k] = mean[k];
            vote.leafVariance = &leaf->variance;
            vote.leafProbability = &leaf->foregroundProbability;
            votes.push_back(vote);
        }
    }
}

void votePatches(const RegressionForest& forest, const FeatureChannels& channels, const PatchGrid& grid,
                 float maxVariance, float minForegroundProbability, int threads, std::vector<Vote>& votes) {
    const int rows = grid.rowCount();
    if (threads == 1 || rows < 2) {
        for (int row = 0; row < rows; ++row)
            votePatchRow(forest, channels, grid, row, maxVariance, minForegroundProbability, votes);
        return;
    }
    // Kept per calling thread; the workers reach it through this reference, not their own copy.
    thread_local std::vector<std::vector<Vote>> buffers;
    std::vector<std::vector<Vote>>& rowVotes = buffers;
    if (rowVotes.size() < static_cast<size_t>(rows)) rowVotes.resize(static_cast<size_t>(rows));
    arenaFor(threads).execute([&] {
        tbb::parallel_for(tbb::blocked_range<int>(0, rows), [&](const tbb::blocked_range<int>& range) {
            for (int row = range.begin(); row < range.end(); ++row) {
                std::vector<Vote>& out = rowVotes[static_cast<size_t>(row)];
                out.clear();
                votePatchRow(forest, channels, grid, row, maxVariance, minForegroundProbability, out);
            }
        });
    });
    for (int row = 0; row < rows; ++row)
        votes.insert(votes.end(), rowVotes[static_cast<size_t>(row)].begin(), rowVotes[static_cast<size_t>(row)].end());
}
