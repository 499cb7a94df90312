// The Java host and the tools start from the same tracking values when no configuration
// file is given.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "core/tracker_params.h"
#include "forest/tree_files.h"
#include "support/tool_run.h"

namespace {

// The number in "(default N)" on the usage line of `flag`; NaN when there is none.
double usageDefault(const std::string& usage, const std::string& flag) {
    const size_t start = usage.find("\n  " + flag + " ");
    if (start == std::string::npos) return std::nan("");
    const std::string line = usage.substr(start + 1, usage.find('\n', start + 1) - start - 1);
    const size_t value = line.find("(default ");
    if (value == std::string::npos) return std::nan("");
    return std::stod(line.substr(value + 9));
}

TEST(HostDefaults, TheJavaHostUsesTheToolsDefaults) {
    TempDir dir;
    const ToolRun r = runTool("kestrune-host", "--help", dir.file(""));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const TrackerParams p = hostTrackerParams();
    EXPECT_EQ(p.maxDistance, hostMaxDistance);
    const struct {
        const char* flag;
        double value;
    } flags[] = {{"--max-variance", p.maxVariance}, {"--cluster-ratio", p.clusterRadiusRatio},
                 {"--refine-ratio", p.refineRadiusRatio}, {"--stride", static_cast<double>(p.stride)},
                 {"--max-distance", static_cast<double>(p.maxDistance)},
                 {"--head-threshold", static_cast<double>(p.headThreshold)}};
    for (const auto& f : flags) EXPECT_EQ(usageDefault(r.err, f.flag), f.value) << f.flag << "\n" << r.err;
}

}  // namespace
