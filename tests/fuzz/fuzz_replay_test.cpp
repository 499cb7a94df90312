// Replays the seed corpora and every kept fuzzer finding through the fuzz entry points,
// which abort when a result breaks an invariant. Inputs named ok-* must be accepted and
// bad-* refused.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz_entries.h"

namespace fs = std::filesystem;

namespace {

struct FuzzTarget {
    const char* name;  // folder under fuzz/corpus and fuzz/crashes
    FuzzOutcome (*entry)(const uint8_t*, size_t);
};

void PrintTo(const FuzzTarget& c, std::ostream* os) { *os << c.name; }

const FuzzTarget targets[] = {
    {"config_file", fuzzConfigFile},
    {"camera_json", fuzzCameraJson},
    {"poses_jsonl", fuzzPosesJsonl},
    {"depth_png", fuzzDepthPng},
    {"tree_file", fuzzTreeFile},
    {"estimator", fuzzEstimator},
};

std::vector<fs::path> filesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    if (fs::is_directory(dir))
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

FuzzOutcome replay(const FuzzTarget& target, const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return target.entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Replays every file of `files`; each name states the outcome its input must have.
void expectNamedOutcomes(const FuzzTarget& target, const std::vector<fs::path>& files, int& accepted, int& refused) {
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        ASSERT_TRUE(startsWith(name, "ok-") || startsWith(name, "bad-")) << file << " must start with ok- or bad-";
        const bool expectAccepted = startsWith(name, "ok-");
        EXPECT_EQ(replay(target, file) == FuzzOutcome::Accepted, expectAccepted) << file;
        (expectAccepted ? accepted : refused)++;
    }
}

class FuzzReplay : public ::testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzReplay, SeedsGiveTheOutcomeTheirNamesState) {
    const std::vector<fs::path> seeds = filesIn(fs::path("fuzz/corpus") / GetParam().name);
    ASSERT_FALSE(seeds.empty()) << "no seed corpus for " << GetParam().name;
    int accepted = 0, refused = 0;
    expectNamedOutcomes(GetParam(), seeds, accepted, refused);
    // Every corpus reaches both the accepting and the refusing paths.
    EXPECT_GT(accepted, 0);
    EXPECT_GT(refused, 0);
}

// Inputs the fuzzers once found to break an invariant, kept with the outcome the fixed code gives.
TEST_P(FuzzReplay, KeptFindingsGiveTheOutcomeTheirNamesState) {
    const std::vector<fs::path> findings = filesIn(fs::path("fuzz/crashes") / GetParam().name);
    if (findings.empty()) GTEST_SKIP() << "no kept findings for " << GetParam().name;
    int accepted = 0, refused = 0;
    expectNamedOutcomes(GetParam(), findings, accepted, refused);
}

INSTANTIATE_TEST_SUITE_P(Entries, FuzzReplay, ::testing::ValuesIn(targets),
                         [](const ::testing::TestParamInfo<FuzzTarget>& info) { return std::string(info.param.name); });

}  // namespace
