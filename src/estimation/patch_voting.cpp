/*
 * Casts the votes of one frame in three phases. First each grid row keeps the patches with a valid
 * centre and enough foreground, which fixes the size of its leaf table. Then blocks of trees and
 * rows fill those tables, and whichever block finishes a row turns its leaves into votes. Finally
 * the rows' votes are joined in row order. Workers share only the scratch, where the per-row
 * counter decides who emits.
 */
#include "estimation/patch_voting.h"

#include <algorithm>

#include <tbb/blocked_range2d.h>
#include <tbb/parallel_for.h>

namespace {

// Counts the positions start, start + stride, ... below limit by rounding the division up; stride
// must be at least 1. Start 10, limit 23, stride 5: (13 + 4) / 5 = 3, namely 10, 15 and 20. The
// sum is taken in long long so that it cannot overflow int.
int stepsBelow(int start, int limit, int stride) {
    if (start >= limit) return 0;
    return static_cast<int>((static_cast<long long>(limit) - start + stride - 1) / stride);
}

void selectPatches(const VotingInput& input, const PatchGrid& grid, int row, size_t trees, RowPatches& out) {
    const JointIntegral& joint = input.joint;
    const int halfW = grid.patchWidth / 2, halfH = grid.patchHeight / 2;
    // Integer division, done before the conversion: a 25 x 25 patch gives 62, and since the test
    // below is strict, it needs 63 foreground pixels.
    const double minValidPixels = grid.patchWidth * grid.patchHeight / 10;
    const int y = grid.window.y + row * grid.stride;
    // Shifted by half a patch, so indexing with a patch's left column x reads its centre pixel.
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
        // Points into the cloud's own pixels, so the cloud must stay unchanged until emitVotes has
        // read them.
        out.centres.push_back(&centreRow[x]);
    }
    // Sized only now that the patch count is final; blocks later write into it concurrently, so it
    // must not be reallocated after this.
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
            // The leaf stores the head centre as an offset from the patch centre; the angles below
            // are absolute and are taken as they are.
            for (int k = 0; k < 3; ++k) vote.pose[k] = leaf->mean[k] + centre[k];
            for (int k = 3; k < 6; ++k) vote.pose[k] = leaf->mean[k];
            // These pointers refer to the leaf behind origin, which must outlive the votes and
            // every cluster copied from them.
            vote.leafVariance = &leaf->origin->variance;
            vote.leafProbability = &leaf->origin->foregroundProbability;
            votes.push_back(vote);
        }
    }
}

}  // namespace

// Width 179, patch 80, stride 5 leaves 99 start columns, hence 20 patches; a window no larger than
// the patch gives none.
int PatchGrid::rowCount() const { return stepsBelow(window.y, window.y + window.height - patchHeight, stride); }

int PatchGrid::columnCount() const { return stepsBelow(window.x, window.x + window.width - patchWidth, stride); }

void votePatches(const PackedForest& forest, const VotingInput& input, const PatchGrid& grid, float maxVariance,
                 float minForegroundProbability, WorkerArena& workers, VotingScratch& scratch,
                 std::vector<Vote>& votes) {
    const int rows = grid.rowCount();
    const size_t trees = forest.treeCount(), rowsNeeded = static_cast<size_t>(std::max(0, rows));
    // The scratch only grows, so it may hold more rows than this frame has; the loops below stop
    // at rowsNeeded to leave out older frames' votes.
    if (scratch.rows.size() < rowsNeeded) scratch.rows.resize(rowsNeeded);
    if (scratch.rowVotes.size() < rowsNeeded) scratch.rowVotes.resize(rowsNeeded);
    // Atomics can be neither copied nor moved, so the vector cannot be resized and is replaced
    // instead.
    if (scratch.treesDone.size() < rowsNeeded) scratch.treesDone = std::vector<std::atomic<size_t>>(rowsNeeded);
    for (size_t row = 0; row < rowsNeeded; ++row) scratch.treesDone[row].store(0, std::memory_order_relaxed);
    workers.forEach(rows, [&](int row) {
        selectPatches(input, grid, row, trees, scratch.rows[static_cast<size_t>(row)]);
    });
    // Blocks of (trees, rows): a worker keeps to few trees, whose upper nodes then stay in its
    // cache, and the blocks are many more than the rows. Each fills only its own leaf entries;
    // the block that completes a row's trees emits the row's votes.
    auto voteBlock = [&](size_t firstTree, size_t endTree, int firstRow, int endRow) {
        for (int row = firstRow; row < endRow; ++row) {
            const size_t r = static_cast<size_t>(row);
            RowPatches& p = scratch.rows[r];
            forest.collectRowLeaves(input.joint, p.xs.data(), p.xs.size(), p.y, p.leaves.data(), firstTree, endTree);
            const size_t blockTrees = endTree - firstTree;
            // fetch_add returns the count before the addition, so one block alone reaches the
            // total: with 10 trees in blocks of 4 and 6, the later one sees 4 + 6. Acquire-release
            // order makes the other blocks' leaves visible to it.
            if (scratch.treesDone[r].fetch_add(blockTrees, std::memory_order_acq_rel) + blockTrees == trees) {
                scratch.rowVotes[r].clear();
                emitVotes(p, trees, maxVariance, minForegroundProbability, scratch.rowVotes[r]);
            }
        }
    };
    if (workers.serial()) {
        voteBlock(0, trees, 0, rows);
    } else {
        // The affinity partitioner hands a worker the blocks it had in the last frame.
        workers.run([&] {
            tbb::parallel_for(
                tbb::blocked_range2d<size_t, int>(0, trees, 1, 0, rows, 1),
                [&](const tbb::blocked_range2d<size_t, int>& block) {
                    voteBlock(block.rows().begin(), block.rows().end(), block.cols().begin(), block.cols().end());
                },
                workers.affinity());
        });
    }
    // Blocks finish in no fixed order; joining by row index restores the sampling order.
    for (size_t row = 0; row < rowsNeeded; ++row)
        votes.insert(votes.end(), scratch.rowVotes[row].begin(), scratch.rowVotes[row].end());
}
