// The Java host and the tools start from the same tracking values when no configuration
// file is given.

#include <cmath>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "core/tracker_params.h"
#include "forest/tree_files.h"
#include "support/tool_run.h"

namespace {

// The number in "(default N)" on the usage line of `flag`; NaN when there is none.
double usageDefault(const std::string& usage, const std::string& flag) {
    const std::regex line("\\n  " + flag + " [^\\n]*\\(default ([-0-9.]+)\\)");
    std::smatch m;
    if (!std::regex_search(usage, m, line)) return std::nan("");
    return std::stod(m[1].str());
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
