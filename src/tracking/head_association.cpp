#include "tracking/head_association.h"

#include <cmath>
#include <limits>

namespace {

// Minimum-cost perfect matching on a square matrix (Hungarian method with potentials).
// Returns the column chosen for every row.
std::vector<int> minimumCostMatching(const std::vector<std::vector<double>>& cost) {
    const size_t n = cost.size();
    const double infinity = std::numeric_limits<double>::infinity();
    // Indices run from 1. Column 0 is virtual and holds the row being placed, and a 0 in
    // rowOfColumn marks a free column.
    std::vector<double> u(n + 1, 0.0), v(n + 1, 0.0);
    std::vector<size_t> rowOfColumn(n + 1, 0), way(n + 1, 0);
    for (size_t row = 1; row <= n; ++row) {
        rowOfColumn[0] = row;
        size_t column = 0;
        std::vector<double> slack(n + 1, infinity);
        std::vector<bool> used(n + 1, false);
        do {
            used[column] = true;
            const size_t r = rowOfColumn[column];
            double delta = infinity;
            size_t next = 0;
            for (size_t c = 1; c <= n; ++c) {
                if (used[c]) continue;
                const double reduced = cost[r - 1][c - 1] - u[r] - v[c];
                if (reduced < slack[c]) {
                    slack[c] = reduced;
                    way[c] = column;
                }
                if (slack[c] < delta) {
                    delta = slack[c];
                    next = c;
                }
            }
            // Shifting the potentials by delta brings the reduced cost of the next column to zero
            // and lets no other fall below it, so the search can go on from there without losing
            // optimality.
            for (size_t c = 0; c <= n; ++c) {
                if (used[c]) {
                    u[rowOfColumn[c]] += delta;
                    v[c] -= delta;
                } else {
                    slack[c] -= delta;
                }
            }
            column = next;
        } while (rowOfColumn[column] != 0);
        // Walks back along way to column 0, moving each row on the path over by one column, which
        // makes room for the new row without unmatching an earlier one.
        do {
            const size_t previous = way[column];
            rowOfColumn[column] = rowOfColumn[previous];
            column = previous;
        } while (column != 0);
    }
    std::vector<int> columnOfRow(n, -1);
    for (size_t c = 1; c <= n; ++c) columnOfRow[rowOfColumn[c] - 1] = static_cast<int>(c - 1);
    return columnOfRow;
}

}  // namespace

std::vector<int> assignDetections(const std::vector<std::vector<double>>& distances, double gateMm) {
    const size_t tracks = distances.size();
    size_t detections = 0;
    // Rows may differ in length; a column that a row lacks counts as forbidden below.
    for (const auto& row : distances) detections = std::max(detections, row.size());
    std::vector<int> assigned(tracks, -1);
    if (tracks == 0 || detections == 0) return assigned;

    // Rows: tracks, then one stand-in per detection; columns: detections, then one stand-in
    // per track. A stand-in pairing means "left unpaired".
    const double forbidden = 4.0 * gateMm + 1.0;
    const size_t n = tracks + detections;
    std::vector<std::vector<double>> cost(n, std::vector<double>(n, 0.0));
    for (size_t t = 0; t < n; ++t)
        for (size_t d = 0; d < n; ++d) {
            double& c = cost[t][d];
            if (t < tracks && d < detections) {
                const double distance = d < distances[t].size() ? distances[t][d] : forbidden;
                // Replacing NaN and infinite distances also keeps the solver's sums finite.
                c = std::isfinite(distance) && distance <= gateMm ? distance : forbidden;
            } else if (t < tracks || d < detections) {
                c = gateMm;
            }
        }
    const std::vector<int> matching = minimumCostMatching(cost);
    for (size_t t = 0; t < tracks; ++t) {
        const int d = matching[t];
        if (d >= 0 && static_cast<size_t>(d) < detections && cost[t][static_cast<size_t>(d)] <= gateMm) assigned[t] = d;
    }
    return assigned;
}
