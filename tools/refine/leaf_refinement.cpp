/*
 * Adjusts the angles stored in forest leaves so that the mean over each head's votes comes closer
 * to its label. addHead stores each head as one row of a sparse matrix A, with leaves as columns
 * and vote shares as weights. The solvers then minimise the weighted squared error plus a penalty
 * on moving away from the initial angles, by conjugate gradients and separately for each of the
 * three angles. Heads must be added before solving, as the solvers work on the rows present at
 * that time.
 */
#include "refine/leaf_refinement.h"

#include <algorithm>
#include <cmath>

#include <tbb/parallel_for.h>

LeafRefinement::LeafRefinement(std::vector<LeafAngles> initial) : initial_(std::move(initial)) {}

bool LeafRefinement::addHead(const std::vector<uint32_t>& voteLeaves, const LeafAngles& label) {
    // All leaf numbers are checked before anything is stored, so a refused head leaves the matrix
    // as it was.
    if (voteLeaves.empty()) return false;
    for (uint32_t leaf : voteLeaves)
        if (leaf >= initial_.size()) return false;
    std::vector<uint32_t> sorted = voteLeaves;
    std::sort(sorted.begin(), sorted.end());
    const double share = 1.0 / static_cast<double>(sorted.size());
    // Equal neighbours after sorting merge into one entry: votes 7, 2, 7, 7 become leaf 2 with
    // 0.25 and leaf 7 with 0.75. The weights of a row sum to 1, making its product with the leaf
    // angles a mean over votes.
    for (size_t i = 0; i < sorted.size();) {
        size_t j = i;
        while (j < sorted.size() && sorted[j] == sorted[i]) ++j;
        columns_.push_back(sorted[i]);
        weights_.push_back(share * static_cast<double>(j - i));
        i = j;
    }
    // Marks where the next row begins, so head h owns the entries from rowStart_[h] up to
    // rowStart_[h + 1].
    rowStart_.push_back(columns_.size());
    labels_.push_back(label);
    return true;
}

LeafRefinement::Transposed LeafRefinement::transposed() const {
    Transposed t;
    t.rowStart.assign(leafCount() + 1, 0);
    // Counts are stored one place ahead so that the running sum turns them into start offsets. For
    // columns 2, 7, 2, leaf 2 gets entries 0 and 1, and leaf 7 gets entry 2.
    for (uint32_t leaf : columns_) ++t.rowStart[leaf + 1];
    for (size_t l = 0; l < leafCount(); ++l) t.rowStart[l + 1] += t.rowStart[l];
    // A moving write position per leaf, kept apart from rowStart, which must still hold the starts
    // afterwards.
    std::vector<size_t> next(t.rowStart.begin(), t.rowStart.end() - 1);
    t.heads.resize(columns_.size());
    t.weights.resize(columns_.size());
    for (size_t h = 0; h < headCount(); ++h)
        for (size_t k = rowStart_[h]; k < rowStart_[h + 1]; ++k) {
            const size_t at = next[columns_[k]]++;
            t.heads[at] = static_cast<uint32_t>(h);
            t.weights[at] = weights_[k];
        }
    return t;
}

void LeafRefinement::multiply(const std::vector<double>& leafValues, std::vector<double>& headValues) const {
    headValues.resize(headCount());
    tbb::parallel_for(size_t{0}, headCount(), [&](size_t h) {
        double sum = 0.0;
        for (size_t k = rowStart_[h]; k < rowStart_[h + 1]; ++k) sum += weights_[k] * leafValues[columns_[k]];
        headValues[h] = sum;
    });
}

// Working from the matrix sorted by leaf lets each task write a single leaf value. Going through
// the rows by head would have several tasks adding to the same leaf.
void LeafRefinement::multiplyTransposed(const Transposed& byLeaf, const std::vector<double>& headValues,
                                        std::vector<double>& leafValues) {
    const size_t leaves = byLeaf.rowStart.size() - 1;
    leafValues.resize(leaves);
    tbb::parallel_for(size_t{0}, leaves, [&](size_t l) {
        double sum = 0.0;
        for (size_t k = byLeaf.rowStart[l]; k < byLeaf.rowStart[l + 1]; ++k)
            sum += byLeaf.weights[k] * headValues[byLeaf.heads[k]];
        leafValues[l] = sum;
    });
}

namespace {

double dot(const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0.0;
    for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
    return s;
}

}  // namespace

std::vector<LeafAngles> LeafRefinement::solve(double regularization, int iterations) const {
    return solveWeighted(regularization, iterations, std::vector<double>(headCount(), 1.0));
}

std::vector<LeafAngles> LeafRefinement::solveRobust(double regularization, int iterations, double scale,
                                                    int rounds) const {
    // The first solution counts every head fully. Its errors then set the weights of the first
    // round.
    std::vector<LeafAngles> solved = solve(regularization, iterations);
    if (scale <= 0.0) return solved;
    std::vector<double> weights(headCount());
    for (int round = 0; round < rounds; ++round) {
        const std::vector<double> squared = headSquaredErrors(solved);
        for (size_t h = 0; h < headCount(); ++h) {
            const double error = std::sqrt(squared[h]);
            // Heads beyond the scale pull with limited force: at scale 10, an error of 25 gets
            // weight 0.4. The test also avoids dividing by a zero error.
            weights[h] = error <= scale ? 1.0 : scale / error;
        }
        solved = solveWeighted(regularization, iterations, weights);
    }
    return solved;
}

// Every call starts from the initial angles, not from an earlier solution, so robust rounds differ
// only in their weights. A leaf no head uses has a zero right-hand side and keeps its initial
// angles.
std::vector<LeafAngles> LeafRefinement::solveWeighted(double regularization, int iterations,
                                                      const std::vector<double>& headWeights) const {
    std::vector<LeafAngles> solved = initial_;
    const size_t leaves = leafCount();
    const Transposed byLeaf = transposed();
    // The three components share only data that is read. Each has its own work vectors and writes
    // its own component of the result.
    tbb::parallel_for(0, 3, [&](int c) {
        // Solve (A^T W A + r I) delta = A^T W (labels - A initial) for the change of component c.
        std::vector<double> start(leaves), heads, residual, rhs, delta, direction, normal, scratch;
        for (size_t l = 0; l < leaves; ++l) start[l] = initial_[l][c];
        multiply(start, heads);
        residual.resize(heads.size());
        for (size_t h = 0; h < heads.size(); ++h)
            residual[h] = (labels_[h][c] - heads[h]) * headWeights[h];
        multiplyTransposed(byLeaf, residual, rhs);

        // Starting from a zero change makes the first residual equal to the right-hand side, with
        // no product needed.
        delta.assign(leaves, 0.0);
        std::vector<double> r = rhs;
        direction = r;
        double rr = dot(r, r);
        // Relative to the starting residual: rr is a squared length, so 1e-20 means the residual
        // has shrunk by a factor of 1e10. If it starts at zero the loop is skipped, and beta never
        // divides by zero.
        const double tolerance = 1e-20 * std::max(rr, 1e-300);
        for (int it = 0; it < iterations && rr > tolerance; ++it) {
            // The system matrix is never built. Its product with the direction comes from applying
            // A, the head weights, the transpose of A and finally the regularization term.
            multiply(direction, scratch);
            for (size_t h = 0; h < scratch.size(); ++h) scratch[h] *= headWeights[h];
            multiplyTransposed(byLeaf, scratch, normal);
            for (size_t l = 0; l < leaves; ++l) normal[l] += regularization * direction[l];
            const double curvature = dot(direction, normal);
            // Without regularization the matrix can be singular, and a direction that changes no
            // head has zero curvature. Stopping here avoids the division and keeps the change
            // found so far.
            if (curvature <= 0.0) break;
            const double step = rr / curvature;
            for (size_t l = 0; l < leaves; ++l) {
                delta[l] += step * direction[l];
                r[l] -= step * normal[l];
            }
            const double next = dot(r, r);
            const double beta = next / rr;
            rr = next;
            // Mixing in the previous direction keeps successive directions conjugate, so a step
            // does not undo the progress of earlier ones.
            for (size_t l = 0; l < leaves; ++l) direction[l] = r[l] + beta * direction[l];
        }
        for (size_t l = 0; l < leaves; ++l) solved[l][c] = initial_[l][c] + delta[l];
    });
    return solved;
}

double LeafRefinement::meanSquaredError(const std::vector<LeafAngles>& angles) const {
    if (headCount() == 0) return 0.0;
    double total = 0.0;
    for (double squared : headSquaredErrors(angles)) total += squared;
    return total / static_cast<double>(headCount());
}

// Sums the squared differences over the three angles, giving one value per head. The head weights
// play no part, and angles needs an entry for every leaf.
std::vector<double> LeafRefinement::headSquaredErrors(const std::vector<LeafAngles>& angles) const {
    std::vector<double> squared(headCount(), 0.0), values(leafCount()), heads;
    for (int c = 0; c < 3; ++c) {
        for (size_t l = 0; l < leafCount(); ++l) values[l] = angles[l][c];
        multiply(values, heads);
        for (size_t h = 0; h < heads.size(); ++h) squared[h] += (heads[h] - labels_[h][c]) * (heads[h] - labels_[h][c]);
    }
    return squared;
}
