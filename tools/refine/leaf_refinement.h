#pragma once
// Refits the leaves' angles to whole heads: a head's estimate is the mean angle of the votes
// its cluster keeps, so the leaves are chosen to make those means match the labels, in least
// squares, each leaf pulled towards its own training mean.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

using LeafAngles = std::array<double, 3>;  // pitch, yaw, roll, degrees

class LeafRefinement {
public:
    // The leaves' current angles, indexed by leaf number.
    explicit LeafRefinement(std::vector<LeafAngles> initial);

    // One head: the leaves of its votes (repeated as often as they voted) and its labelled
    // angles. Refuses an empty list or a leaf number out of range.
    bool addHead(const std::vector<uint32_t>& voteLeaves, const LeafAngles& label);

    // Minimises the sum over heads of |mean of the votes' angles - label|^2 plus
    // `regularization` x the sum over leaves of |angles - initial angles|^2, by conjugate
    // gradients on the normal equations. Leaves no head voted with keep their angles. The three
    // angles and the products run in parallel; every sum is added in the same order on any
    // number of threads.
    std::vector<LeafAngles> solve(double regularization, int iterations) const;

    // Iteratively reweighted least squares with Huber weights: after solve(), a head whose
    // angle error (the length of its three angles' errors, degrees) exceeds `scale` counts with
    // the weight scale / error, and the weighted fit is repeated `rounds` times with weights from
    // the fit before. The few heads that no leaf values can fit (a hand over the face, a far head
    // with few votes) then pull the leaves less. A `scale` of 0 or no rounds give solve().
    std::vector<LeafAngles> solveRobust(double regularization, int iterations, double scale, int rounds) const;

    // Mean over heads of |mean of the votes' angles - label|^2 with the given leaf angles.
    double meanSquaredError(const std::vector<LeafAngles>& angles) const;
    // Each head's |mean of the votes' angles - label|^2, in head order.
    std::vector<double> headSquaredErrors(const std::vector<LeafAngles>& angles) const;

    size_t headCount() const { return rowStart_.size() - 1; }
    size_t leafCount() const { return initial_.size(); }

private:
    // The averaging matrix by leaves: for each leaf, the heads it voted in (in head order) with
    // its share of their votes.
    struct Transposed {
        std::vector<size_t> rowStart{0};
        std::vector<uint32_t> heads;
        std::vector<double> weights;
    };
    Transposed transposed() const;

    // solve() with each head's squared error weighted by headWeights[h] (one per head).
    std::vector<LeafAngles> solveWeighted(double regularization, int iterations,
                                          const std::vector<double>& headWeights) const;

    // Rows of the averaging matrix: each head's distinct leaves with their share of its votes.
    void multiply(const std::vector<double>& leafValues, std::vector<double>& headValues) const;
    static void multiplyTransposed(const Transposed& byLeaf, const std::vector<double>& headValues,
                                   std::vector<double>& leafValues);

    std::vector<LeafAngles> initial_;
    std::vector<size_t> rowStart_{0};
    std::vector<uint32_t> columns_;
    std::vector<double> weights_;
    std::vector<LeafAngles> labels_;
};
