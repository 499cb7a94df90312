#include "estimation/patch_voting.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "estimation/worker_arena.h"

namespace {

int stepsBelow(int start, int limit, int stride) {
    if (start >= limit) return 0;
    return static_cast<int>((static_cast<long long>(limit) - start + stride - 1) / stride);
}

}  // namespace

int PatchGrid::rowCount() const { return stepsBelow(window.y, window.y + window.height - patchHeight, stride); }

int PatchGrid::columnCount() const { return stepsBelow(window.x, window.x + window.width - patchWidth, stride); }

void votePatchRow(const PackedForest& forest, const VotingInput& input, const PatchGrid& grid, int row,
                  float maxVariance, float minForegroundProbability, std::vector<Vote>& votes) {
    // Per thread, kept from row to row: the patches that pass the two cheap tests, then their leaves.
    thread_local std::vector<int> xs;
    thread_local std::vector<const cv::Vec3f*> centres;
    thread_local std::vector<const PackedLeaf*> leaves;
    const JointIntegral& joint = input.joint;
    const int halfW = grid.patchWidth / 2, halfH = grid.patchHeight / 2;
    const double minValidPixels = grid.patchWidth * grid.patchHeight / 10;
    const int y = grid.window.y + row * grid.stride;
    const cv::Vec3f* centreRow = input.pointCloud.ptr<cv::Vec3f>(y + halfH) + halfW;
    const int columns = grid.columnCount();
    xs.clear();
    centres.clear();
    for (int column = 0; column < columns; ++column) {
        const int x = grid.window.x + column * grid.stride;
        if (centreRow[x][2] <= 0.0f) continue;
        // The foreground count over the patch, as rectangleSum of maskIntegral gives it.
        const SumCount* top = joint.at(y, x);
        const SumCount* bottom = top + static_cast<ptrdiff_t>(grid.patchHeight) * joint.step;
        const double foreground = top[0].count + bottom[grid.patchWidth].count - bottom[0].count -
                                  top[grid.patchWidth].count;
        if (foreground <= minValidPixels) continue;
        xs.push_back(x);
        centres.push_back(&centreRow[x]);
    }
    const size_t trees = forest.treeCount();
    leaves.resize(xs.size() * trees);
    forest.collectRowLeaves(joint, xs.data(), xs.size(), y, leaves.data());
    for (size_t p = 0; p < xs.size(); ++p) {
        const cv::Vec3f& centre = *centres[p];
        for (size_t t = 0; t < trees; ++t) {
            const PackedLeaf* leaf = leaves[p * trees + t];
            if (leaf->foregroundProbability < minForegroundProbability) continue;
            if (leaf->variance > maxVariance) continue;
            Vote vote;
            for (int k = 0; k < 3; ++k) vote.pose[k] = leaf->mean[k] + centre[k];
            for (int k = 3; k < 6; ++k) vote.pose[k] = leaf->mean[k];
            vote.leafVariance = &leaf->origin->variance;
            vote.leafProbability = &leaf->origin->foregroundProbability;
            votes.push_back(vote);
        }
    }
}

void votePatches(const PackedForest& forest, const VotingInput& input, const PatchGrid& grid, float maxVariance,
                 float minForegroundProbability, int threads, std::vector<Vote>& votes) {
    const int rows = grid.rowCount();
    if (threads == 1 || rows < 2) {
        for (int row = 0; row < rows; ++row)
            votePatchRow(forest, input, grid, row, maxVariance, minForegroundProbability, votes);
        return;
    }
    // Kept per calling thread; the workers reach it through this reference, not their own copy.
    thread_local std::vector<std::vector<Vote>> buffers;
    std::vector<std::vector<Vote>>& rowVotes = buffers;
    if (rowVotes.size() < static_cast<size_t>(rows)) rowVotes.resize(static_cast<size_t>(rows));
    workerArena(threads).execute([&] {
        tbb::parallel_for(tbb::blocked_range<int>(0, rows), [&](const tbb::blocked_range<int>& range) {
            for (int row = range.begin(); row < range.end(); ++row) {
                std::vector<Vote>& out = rowVotes[static_cast<size_t>(row)];
                out.clear();
                votePatchRow(forest, input, grid, row, maxVariance, minForegroundProbability, out);
            }
        });
    });
    for (int row = 0; row < rows; ++row)
        votes.insert(votes.end(), rowVotes[static_cast<size_t>(row)].begin(), rowVotes[static_cast<size_t>(row)].end());
}
