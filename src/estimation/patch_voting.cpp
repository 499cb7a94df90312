#include "estimation/patch_voting.h"

#include <atomic>

#include <tbb/blocked_range.h>
#include <tbb/blocked_range2d.h>
#include <tbb/parallel_for.h>

#include "estimation/worker_arena.h"

namespace {

int stepsBelow(int start, int limit, int stride) {
    if (start >= limit) return 0;
    return static_cast<int>((static_cast<long long>(limit) - start + stride - 1) / stride);
}

// One row's patches that pass the two cheap tests, and their leaves (patch-major, trees in order).
struct RowPatches {
    int y = 0;
    std::vector<int> xs;
    std::vector<const cv::Vec3f*> centres;
    std::vector<const PackedLeaf*> leaves;
};

void selectPatches(const VotingInput& input, const PatchGrid& grid, int row, size_t trees, RowPatches& out) {
    const JointIntegral& joint = input.joint;
    const int halfW = grid.patchWidth / 2, halfH = grid.patchHeight / 2;
    const double minValidPixels = grid.patchWidth * grid.patchHeight / 10;
    const int y = grid.window.y + row * grid.stride;
    const cv::Vec3f* centreRow = input.pointCloud.ptr<cv::Vec3f>(y + halfH) + halfW;
    const int columns = grid.columnCount();
    out.y = y;
    out.xs.clear();
    out.centres.clear();
    for (int column = 0; column < columns; ++column) {
        const int x = grid.window.x + column * grid.stride;
        if (centreRow[x][2] <= 0.0f) continue;
        // The foreground count over the patch, as rectangleSum of maskIntegral gives it.
        double depth, foreground;
        if (joint.whole)
            rectangleSums(joint.at<WholeSumCount>(y, x), grid.patchWidth, grid.patchHeight, joint.step, depth, foreground);
        else
            rectangleSums(joint.at<SumCount>(y, x), grid.patchWidth, grid.patchHeight, joint.step, depth, foreground);
        if (foreground <= minValidPixels) continue;
        out.xs.push_back(x);
        out.centres.push_back(&centreRow[x]);
    }
    out.leaves.resize(out.xs.size() * trees);
}

void emitVotes(const RowPatches& row, size_t trees, float maxVariance, float minForegroundProbability,
               std::vector<Vote>& votes) {
    for (size_t p = 0; p < row.xs.size(); ++p) {
        const cv::Vec3f& centre = *row.centres[p];
        for (size_t t = 0; t < trees; ++t) {
            const PackedLeaf* leaf = row.leaves[p * trees + t];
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

// Per-row progress of the parallel voting: whether the row's patches are selected, and how
// many trees have descended them.
struct RowProgress {
    std::atomic<int> selection{0};  // 0 not started, 1 being selected, 2 selected
    std::atomic<size_t> treesDone{0};
};

// Selects the row's patches once: the first block to reach the row does it, the others wait for
// it (a short, self-contained step that takes no other lock or task).
void selectOnce(RowProgress& progress, const VotingInput& input, const PatchGrid& grid, int row, size_t trees,
                RowPatches& out) {
    int state = 0;
    if (progress.selection.compare_exchange_strong(state, 1, std::memory_order_acq_rel)) {
        selectPatches(input, grid, row, trees, out);
        progress.selection.store(2, std::memory_order_release);
        return;
    }
    spinUntil([&] { return progress.selection.load(std::memory_order_acquire) == 2; });
}

}  // namespace

int PatchGrid::rowCount() const { return stepsBelow(window.y, window.y + window.height - patchHeight, stride); }

int PatchGrid::columnCount() const { return stepsBelow(window.x, window.x + window.width - patchWidth, stride); }

void votePatchRow(const PackedForest& forest, const VotingInput& input, const PatchGrid& grid, int row,
                  float maxVariance, float minForegroundProbability, std::vector<Vote>& votes) {
    thread_local RowPatches patches;  // kept from row to row
    const size_t trees = forest.treeCount();
    selectPatches(input, grid, row, trees, patches);
    forest.collectRowLeaves(input.joint, patches.xs.data(), patches.xs.size(), patches.y, patches.leaves.data());
    emitVotes(patches, trees, maxVariance, minForegroundProbability, votes);
}

void votePatches(const PackedForest& forest, const VotingInput& input, const PatchGrid& grid, float maxVariance,
                 float minForegroundProbability, int threads, std::vector<Vote>& votes) {
    const int rows = grid.rowCount();
    if (threads == 1 || rows < 2) {
        for (int row = 0; row < rows; ++row)
            votePatchRow(forest, input, grid, row, maxVariance, minForegroundProbability, votes);
        return;
    }
    // Kept per calling thread; the workers reach them through these references, not their own copies.
    thread_local std::vector<RowPatches> patchBuffers;
    thread_local std::vector<std::vector<Vote>> voteBuffers;
    thread_local std::vector<RowProgress> progressBuffers;
    std::vector<RowPatches>& rowPatches = patchBuffers;
    std::vector<std::vector<Vote>>& rowVotes = voteBuffers;
    std::vector<RowProgress>& progress = progressBuffers;
    const size_t rowsNeeded = static_cast<size_t>(rows);
    if (rowPatches.size() < rowsNeeded) rowPatches.resize(rowsNeeded);
    if (rowVotes.size() < rowsNeeded) rowVotes.resize(rowsNeeded);
    if (progress.size() < rowsNeeded) progress = std::vector<RowProgress>(rowsNeeded);
    for (size_t row = 0; row < rowsNeeded; ++row) {
        progress[row].selection.store(0, std::memory_order_relaxed);
        progress[row].treesDone.store(0, std::memory_order_relaxed);
    }
    const size_t trees = forest.treeCount();
    // Blocks of (trees, rows): a worker keeps to few trees, whose upper nodes then stay in its
    // cache, and the blocks are many more than the rows. Each fills only its own leaf entries;
    // the block that completes a row's trees emits the row's votes. The arena's affinity
    // partitioner hands a worker the blocks it had in the last frame.
    auto voteBlock = [&](size_t firstTree, size_t endTree, int firstRow, int endRow) {
        for (int row = firstRow; row < endRow; ++row) {
            const size_t r = static_cast<size_t>(row);
            RowPatches& p = rowPatches[r];
            selectOnce(progress[r], input, grid, row, trees, p);
            forest.collectRowLeaves(input.joint, p.xs.data(), p.xs.size(), p.y, p.leaves.data(), firstTree, endTree);
            const size_t blockTrees = endTree - firstTree;
            if (progress[r].treesDone.fetch_add(blockTrees, std::memory_order_acq_rel) + blockTrees == trees) {
                rowVotes[r].clear();
                emitVotes(p, trees, maxVariance, minForegroundProbability, rowVotes[r]);
            }
        }
    };
    tbb::affinity_partitioner& partitioner = workerAffinity(threads);
    workerArena(threads).execute([&] {
        tbb::parallel_for(
            tbb::blocked_range2d<size_t, int>(0, trees, 1, 0, rows, 1),
            [&](const tbb::blocked_range2d<size_t, int>& block) {
                voteBlock(block.rows().begin(), block.rows().end(), block.cols().begin(), block.cols().end());
            },
            partitioner);
    });
    for (int row = 0; row < rows; ++row)
        votes.insert(votes.end(), rowVotes[static_cast<size_t>(row)].begin(), rowVotes[static_cast<size_t>(row)].end());
}
