// kestrune-import: a labelled depth set from elsewhere into a Kestrune recording, or a
// recording's poses out as rotation matrices in another set's conventions.

#include <iostream>
#include <map>

#include <CLI/CLI.hpp>

#include "common/pending_output.h"
#include "import/set_import.h"

namespace {

constexpr const char* toolName = "kestrune-import";

// Returns the exit code for failed work, 1, so that main can return the call directly; command
// line errors exit with 2.
int fail(const std::string& message) {
    std::cerr << toolName << ": " << message << std::endl;
    return 1;
}

// Factors that multiply a set's centre coordinates into millimetres: 0.85 in "m" becomes 850. The
// keys must match the names the --units check admits, since the lookup uses at, which throws for
// an unknown key.
const std::map<std::string, double> unitsInMm{{"mm", 1.0}, {"cm", 10.0}, {"m", 1000.0}};

}  // namespace

// Parses and cross-checks the options, then runs either the export or the import into a reserved
// output. Exit codes are 0 for success or help, 1 for a failed run and 2 for a bad command line.
int main(int argc, char** argv) {
    CLI::App app{"Turns a labelled depth set (16-bit PNG or raw frames, a 3x3 rotation and a centre per head) into "
                 "a Kestrune recording, or with --export writes a recording's poses as rotation matrices."};
    ImportOptions o;
    // These texts are translated into o.layout once parsing is done. Their initial values are the
    // defaults, so an option left out goes through the same translation as one given.
    std::string out, exportFrom, order = "row", direction = "head-to-camera", face = "-z", up = "-y", units = "mm";
    app.add_option("--depth", o.depthDir, "directory of the depth frames, numbered by the first digits in each name");
    app.add_flag("--raw", o.raw, "depth frames are raw 16-bit little-endian values, not PNG");
    app.add_option("--depth-suffix", o.depthSuffix, "ending of the depth file names (default .png, or .raw with --raw)");
    app.add_option("--width", o.width, "width of the set's frames")->check(CLI::Range(1, 8192));
    app.add_option("--height", o.height, "height of the set's frames")->check(CLI::Range(1, 8192));
    app.add_flag("--resize", o.resize, "scale frames of another size to 640x480 (nearest pixel)");
    app.add_option("--depth-unit", o.depthUnit, "mm per stored depth unit (default 1)")->check(CLI::PositiveNumber);
    auto* poseDir = app.add_option("--poses", o.poseDir, "directory of one pose text file per frame");
    auto* poseTable = app.add_option("--pose-table", o.poseTable, "one pose table file");
    poseDir->excludes(poseTable);
    app.add_option("--matrix-order", order, "the nine numbers list the rotation by rows or by columns")
        ->check(CLI::IsMember({"row", "column"}));
    app.add_option("--rotation", direction, "the matrix maps head to camera coordinates, or camera to head")
        ->check(CLI::IsMember({"head-to-camera", "camera-to-head"}));
    app.add_option("--face-axis", face, "head axis the face points along (default -z)");
    app.add_option("--up-axis", up, "head axis towards the top of the head (default -y)");
    app.add_option("--units", units, "unit of the centres")->check(CLI::IsMember({"mm", "cm", "m"}));
    app.add_option("--fx", o.fx, "focal length in x, pixels")->check(CLI::PositiveNumber);
    app.add_option("--fy", o.fy, "focal length in y, pixels")->check(CLI::PositiveNumber);
    app.add_option("--cx", o.cx, "principal point column");
    app.add_option("--cy", o.cy, "principal point row");
    app.add_option("--tolerance", o.tolerance, "largest |R^T R - I| entry accepted (default 1e-4)")
        ->check(CLI::PositiveNumber);
    app.add_option("--export", exportFrom, "write this recording's poses to --poses or --pose-table instead");
    app.add_option("--out", out, "the recording directory to write");
    try {
        app.parse(argc, argv);
        // Which options are required depends on --export, so the combinations are tested by hand
        // after parsing. Throwing CLI errors inside this try block gives them the same reporting
        // and exit code as errors found by the parser.
        if (o.poseDir.empty() && o.poseTable.empty()) throw CLI::RequiredError("--poses or --pose-table");
        if (exportFrom.empty() && (o.depthDir.empty() || out.empty())) throw CLI::RequiredError("--depth and --out");
        if (!exportFrom.empty() && (!o.depthDir.empty() || !out.empty()))
            throw CLI::ValidationError("--export", "takes neither --depth nor --out");
        PoseConvention& c = o.layout.convention;
        // parseAxis is the check here, as it takes "z" as well as "+z". Whether the two axes are
        // perpendicular is tested later, by checkConvention at the start of importSet and
        // exportPoses.
        if (!parseAxis(face, c.faceAxis)) throw CLI::ValidationError("--face-axis", "one of +x -x +y -y +z -z");
        if (!parseAxis(up, c.upAxis)) throw CLI::ValidationError("--up-axis", "one of +x -x +y -y +z -z");
        c.columnMajor = order == "column";
        c.cameraToHead = direction == "camera-to-head";
        o.layout.centreUnit = unitsInMm.at(units);
    } catch (const CLI::ParseError& e) {
        // A request for help also arrives as a ParseError, but app.exit returns 0 for it; other
        // nonzero codes are folded into 2.
        return app.exit(e) == 0 ? 0 : 2;
    }

    std::string error;
    PendingOutput output;
    if (!exportFrom.empty()) {
        // Exactly one of the two pose options is set by now: excludes refuses both together, and
        // the test after parsing refuses neither.
        const bool toTable = !o.poseTable.empty();
        // The order matters: reserve must succeed before output.path() is used, and || stops at
        // the first failure, so commit is not reached after an incomplete export. The unused
        // target is passed as an empty string, which is how exportPoses tells table from
        // directory.
        if (!output.reserve(toTable ? o.poseTable : o.poseDir, !toTable, error) ||
            !exportPoses(exportFrom, o.layout, toTable ? output.path() : "", toTable ? "" : output.path(), error) ||
            !output.commit(error))
            return fail(error);
        return 0;
    }
    // Same sequence as for the export: importSet writes into output.path(), and commit runs only
    // once it has succeeded.
    if (!output.reserve(out, true, error) || !importSet(o, output.path(), error) || !output.commit(error))
        return fail(error);
    return 0;
}
