// Gated one-to-one assignment of tracks to detections.
#include <cmath>

#include <gtest/gtest.h>

#include "tracking/head_association.h"

namespace {

struct AssignmentCase {
    const char* name;
    std::vector<std::vector<double>> distances;
    double gate;
    std::vector<int> expected;
};

void PrintTo(const AssignmentCase& c, std::ostream* os) { *os << c.name; }

class AssignDetections : public testing::TestWithParam<AssignmentCase> {};

TEST_P(AssignDetections, GivesTheLeastTotalDistanceWithinTheGate) {
    EXPECT_EQ(assignDetections(GetParam().distances, GetParam().gate), GetParam().expected);
}

const double far = 1e9;

INSTANTIATE_TEST_SUITE_P(
    Cases, AssignDetections,
    testing::Values(
        AssignmentCase{"nothing", {}, 100, {}},
        AssignmentCase{"no detections", {{}, {}}, 100, {-1, -1}},
        AssignmentCase{"one pair", {{20}}, 100, {0}},
        AssignmentCase{"beyond the gate", {{150}}, 100, {-1}},
        AssignmentCase{"not a number", {{std::nan("")}}, 100, {-1}},
        AssignmentCase{"straight pairs", {{10, 90}, {80, 15}}, 100, {0, 1}},
        AssignmentCase{"crossed pairs", {{90, 10}, {15, 80}}, 100, {1, 0}},
        // Greedy takes the 10 first and leaves track 1 with 95; the sum 30 + 30 is smaller.
        AssignmentCase{"greedy would pair wrongly", {{30, 10}, {95, 30}}, 100, {0, 1}},
        // Pairing track 0 with the shared head would strand track 1: both get a head.
        AssignmentCase{"one head wanted by two", {{40, 60}, {35, far}}, 100, {1, 0}},
        AssignmentCase{"more tracks than heads", {{50}, {20}, {70}}, 100, {-1, 0, -1}},
        AssignmentCase{"more heads than tracks", {{70, 20, 50}}, 100, {1}},
        AssignmentCase{"a short row", {{30, 20}, {10}}, 100, {1, 0}}));

}  // namespace
