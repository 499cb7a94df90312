// Matching estimates to labelled heads and the errors the evaluator reports.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "eval/error_breakdown.h"
#include "eval/error_summary.h"
#include "eval/head_matching.h"
#include "eval/vote_errors.h"

namespace {

// The angles are in the order pitch, yaw, roll and default to zero for tests that look only at
// positions.
LabelledHead head(float x, float y, float z, float a = 0, float b = 0, float c = 0) { return {{x, y, z}, {a, b, c}}; }

TEST(HeadMatching, NearestPairsFirstEachUsedOnceWithinTheRadius) {
    struct Case {
        const char* name;
        std::vector<HeadPose> estimates;
        std::vector<LabelledHead> heads;
        std::vector<std::pair<int, int>> expected;  // estimate, head
    };
    // The radius is 100, so 101 is too far. Where two estimates claim one head, the one 10 away
    // beats the one 50 away although it comes second in the list. The last estimate lies within
    // reach of both heads, at 50 and 70, and still makes a single pair.
    const std::vector<Case> cases = {
        {"none", {}, {head(0, 0, 1000)}, {}},
        {"exact", {{0, 0, 1000, 0, 0, 0}}, {head(0, 0, 1000)}, {{0, 0}}},
        {"too far", {{0, 0, 1101, 0, 0, 0}}, {head(0, 0, 1000)}, {}},
        {"nearest wins the head", {{0, 0, 1050, 0, 0, 0}, {0, 0, 1010, 0, 0, 0}}, {head(0, 0, 1000)}, {{1, 0}}},
        {"two heads, crossing order", {{300, 0, 1000, 0, 0, 0}, {0, 0, 1000, 0, 0, 0}}, {head(0, 0, 1000), head(300, 0, 1000)}, {{0, 1}, {1, 0}}},
        {"one estimate between two heads", {{50, 0, 1000, 0, 0, 0}}, {head(0, 0, 1000), head(120, 0, 1000)}, {{0, 0}}},
    };
    for (const Case& c : cases) {
        const std::vector<HeadMatch> m = matchHeads(c.estimates, c.heads, 100.0);
        std::vector<std::pair<int, int>> got;
        for (const HeadMatch& x : m) got.emplace_back(x.estimate, x.head);
        // Sorting by estimate makes the check independent of the order in which matchHeads()
        // returns the pairs.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(PoseErrors, PerfectPredictionHasNoErrorAndAnglesShowAsDirections) {
    const PoseErrors perfect = poseErrors({10, 20, 900, 15, -30, 25}, head(10, 20, 900, 15, -30, 25));
    EXPECT_DOUBLE_EQ(perfect.centre, 0.0);
    EXPECT_NEAR(perfect.direction, 0.0, 1e-3);
    EXPECT_DOUBLE_EQ(perfect.pitch + perfect.yaw + perfect.roll, 0.0);

    struct Case {
        HeadPose a, b;
        double degrees;
    };
    const Case cases[] = {{{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 90, 0}, 90.0},
                          {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 40, 0, 0}, 40.0},
                          {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 35}, 0.0},  // roll turns the face about its own direction
                          {{0, 0, 0, 0, 30, 0}, {0, 0, 0, 0, -30, 0}, 60.0}};
    for (const Case& c : cases) EXPECT_NEAR(directionAngle(c.a, c.b), c.degrees, 1e-3);
    // The centre error is the distance, here 3-4-5 at equal depth, and the angle errors are
    // absolute differences: yaw -2 against 2 gives 4.
    const PoseErrors e = poseErrors({3, 4, 1000, 1, -2, 3}, head(0, 0, 1000, 2, 2, 0));
    EXPECT_DOUBLE_EQ(e.centre, 5.0);
    EXPECT_DOUBLE_EQ(e.pitch, 1.0);
    EXPECT_DOUBLE_EQ(e.yaw, 4.0);
    EXPECT_DOUBLE_EQ(e.roll, 3.0);
}

TEST(ErrorSummary, DistributionStatistics) {
    // Sorted, the values are 1, 2, 3, 4, 10. The 90 % point falls at index 0.9 * 4 = 3.6, so it is
    // interpolated between 4 and 10 as 4 + 0.6 * 6 = 7.6; a single value is its own percentile.
    const Distribution d = describe({4, 1, 3, 2, 10});
    EXPECT_DOUBLE_EQ(d.mean, 4.0);
    EXPECT_DOUBLE_EQ(d.median, 3.0);
    EXPECT_DOUBLE_EQ(d.p90, 4.0 + 0.6 * 6.0);
    EXPECT_DOUBLE_EQ(describe({7}).p90, 7.0);
}

TEST(ErrorSummary, CountsFoundMissedAndFalseDetections) {
    EvaluationTotals t;
    t.addFrame({{0, 0, 1000, 5, 5, 5}}, {head(0, 0, 1000, 5, 5, 5)}, 10.0);            // perfect
    t.addFrame({}, {head(0, 0, 1000)}, 10.0);                                            // missed
    t.addFrame({{500, 0, 1000, 0, 0, 0}}, {}, 20.0);                                     // false detection
    t.addFrame({{0, 0, 1000, 0, 0, 0}, {900, 0, 900, 0, 0, 0}}, {head(0, 0, 1000)}, 0.0);  // found + false
    // The rates have different denominators: 1 of 3 heads missed, 2 of 4 estimates false, 3 of 4
    // frames with no head missed. The times passed to addFrame() add up to 40 ms over 4 frames,
    // which is 10 ms a frame and 100 fps.
    const nlohmann::json s = t.summary();
    EXPECT_EQ(s["frames"], 4);
    EXPECT_EQ(s["heads"], 3);
    EXPECT_EQ(s["found"], 2);
    EXPECT_DOUBLE_EQ(s["missed_rate"].get<double>(), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(s["false_rate"].get<double>(), 2.0 / 4.0);
    EXPECT_DOUBLE_EQ(s["all_found_rate"].get<double>(), 3.0 / 4.0);  // the empty frame counts as all found
    EXPECT_DOUBLE_EQ(s["centre_error_mm"]["mean"].get<double>(), 0.0);
    EXPECT_NEAR(s["direction_error_deg"]["p90"].get<double>(), 0.0, 1e-3);
    EXPECT_DOUBLE_EQ(s["fps"].get<double>(), 100.0);
}

TEST(VoteErrors, EachNearVoteCountsAgainstItsNearestHead) {
    auto vote = [](float x, float z, float a, float b, float c) {
        Vote v;
        v.pose = {x, 0, z, a, b, c};
        return v;
    };
    const std::vector<LabelledHead> heads = {head(0, 0, 1000, 10, -20, 5), head(400, 0, 1000, -30, 40, 0)};
    VoteErrors errors;
    // The first vote is about 22 mm from its head and is off by |12 - 10| = 2 in pitch and |-25 +
    // 20| = 5 in yaw. The errors are appended in the order of the votes, the third leaving no
    // entry, so the yaw mean is (5 + 10 + 0) / 3 = 5.
    errors.addFrame({vote(20, 1010, 12, -25, 5),   // near the first head
                     vote(380, 990, -30, 30, -8),  // near the second
                     vote(200, 1000, 0, 0, 0),     // between them, 200 mm from both: not counted
                     vote(0, 1149, 10, -20, 6)},   // 149 mm behind the first
                    heads);
    EXPECT_EQ(errors.pitch, std::vector<double>({2, 0, 0}));
    EXPECT_EQ(errors.yaw, std::vector<double>({5, 10, 0}));
    EXPECT_EQ(errors.roll, std::vector<double>({0, 8, 1}));
    const nlohmann::json s = errors.summary();
    EXPECT_EQ(s["votes"], 3);
    EXPECT_DOUBLE_EQ(s["yaw"]["mean"].get<double>(), 5.0);
    // Without votes there is nothing to divide by, and the mean is null.
    EXPECT_TRUE(VoteErrors{}.summary()["pitch"]["mean"].is_null());
}

TEST(ErrorBreakdown, EachHeadCountsInTheBinsOfItsDistanceExtremenessAndClusterVotes) {
    const auto cluster = [](size_t votes) { return VoteCluster(votes); };
    ErrorBreakdown b;
    // A frontal head at 0.7 m found 30 degrees off with 250 votes; a head at 1.7 m turned fully
    // aside, missed.
    b.addFrame({{0, 0, 700, 0, 30, 0}}, {cluster(250)}, {head(0, 0, 700), head(300, 0, 1700, 0, 75, 0)});
    // A head on the 1.2 m edge, half-way to the full pitch and roll, found exactly with 900 votes.
    b.addFrame({{0, 0, 1200, 30, 0, -20}}, {cluster(900)}, {head(0, 0, 1200, 30, 0, -20)});
    const nlohmann::json s = b.summary();

    struct Row {
        const char* bins;
        size_t bin;
        double from;
        int heads, found;
        double meanError;  // NaN: no head found
    };
    const double none = std::nan("");
    // The lower edge of a bin belongs to it: the head at 1200 falls in the bin from 1200 and the
    // one with 900 votes in the bin from 900. Extremeness 0.5 for the half-turned head lands in
    // the bin from 0.33, and 1.0 for the fully turned one in the bin from 0.9. The missed head
    // counts under heads but not under found, which leaves its bins without a mean.
    const Row rows[] = {
        {"by_distance_mm", 0, 0, 1, 1, 30.0},      {"by_distance_mm", 1, 900, 0, 0, none},
        {"by_distance_mm", 2, 1200, 1, 1, 0.0},    {"by_distance_mm", 3, 1500, 1, 0, none},
        {"by_distance_mm", 4, 1800, 0, 0, none},   {"by_extremeness", 0, 0, 1, 1, 30.0},
        {"by_extremeness", 1, 0.33, 1, 1, 0.0},    {"by_extremeness", 3, 0.9, 1, 0, none},
        {"by_cluster_votes", 1, 200, 1, 1, 30.0},  {"by_cluster_votes", 2, 400, 0, 0, none},
        {"by_cluster_votes", 4, 900, 1, 1, 0.0},
    };
    for (const Row& r : rows) {
        const nlohmann::json& bin = s[r.bins][r.bin];
        SCOPED_TRACE(std::string(r.bins) + " bin " + std::to_string(r.bin));
        EXPECT_DOUBLE_EQ(bin["from"].get<double>(), r.from);
        EXPECT_EQ(bin["heads"], r.heads);
        EXPECT_EQ(bin["found"], r.found);
        const nlohmann::json& mean = bin["direction_error_deg"]["mean"];
        if (std::isnan(r.meanError))
            EXPECT_TRUE(mean.is_null());
        else
            EXPECT_NEAR(mean.get<double>(), r.meanError, 1e-3);
    }
    EXPECT_EQ(s["by_distance_mm"].size(), 5u);
    EXPECT_DOUBLE_EQ(s["by_distance_mm"][3]["to"].get<double>(), 1800.0);
    // The last bin is open upwards, so its end is null.
    EXPECT_TRUE(s["by_distance_mm"][4]["to"].is_null());
}

}  // namespace
