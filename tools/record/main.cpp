// kestrune-record: depth from OpenNI into .oni files through OpenNI's recorder, and
// conversions between .oni files and recording directories.

#include <iostream>

#include <CLI/CLI.hpp>

#include "acquisition/oni_recording.h"
#include "common/pending_output.h"
#include "record/conversion.h"
#include "record/oni_writing.h"

namespace {

constexpr const char* toolName = "kestrune-record";

// Gives exit status 1 for failures while working, where main uses 2 for a wrong command line.
int fail(const std::string& message) {
    std::cerr << toolName << ": " << message << std::endl;
    return 1;
}

// Records into the path PendingOutput provides and commits only after the file has passed
// checkOniFile, so each earlier failure returns without a commit.
int recordLive(const std::string& out, const RecordLimit& limit) {
    PendingOutput output;
    std::string error;
    if (!output.reserve(out, false, error)) return fail(error);
    xn::Context context;
    const XnStatus status = context.Init();
    if (status != XN_STATUS_OK) return fail(std::string("OpenNI cannot start: ") + xnGetStatusString(status));
    xn::DepthGenerator depth;
    // The right side runs only once a depth node exists. Either call leaves its reason in error.
    if (!createDepthNode(context, false, depth, error) || !recordDepth(context, depth, output.path(), limit, error))
        return fail(error);
    OniSummary summary;
    // Comes after recordDepth has released the recorder and so closed the file. It also fills the
    // summary whose frame count is reported below.
    if (!checkOniFile(output.path(), summary, error)) return fail(error);
    if (!output.commit(error)) return fail(error);
    std::cerr << toolName << ": wrote " << summary.frames << " frames to " << out << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Records depth from OpenNI (a camera or the virtual camera) into an .oni file, converts a "
                 "recording directory into an .oni file, or an .oni file into a recording directory."};
    std::string from, out;
    RecordLimit limit;
    app.add_option("--out", out, "the .oni file to write, or the recording directory for --from FILE.oni")
        ->required();
    auto* frames = app.add_option("--frames", limit.frames, "frames to record")->check(CLI::PositiveNumber);
    auto* seconds = app.add_option("--seconds", limit.seconds, "seconds to record")->check(CLI::PositiveNumber);
    auto* source = app.add_option("--from", from, "a recording directory or an .oni file to convert");
    // With the exclusion on the next line, at most one of --frames, --seconds and --from is
    // accepted.
    frames->excludes(seconds)->excludes(source);
    seconds->excludes(source);
    try {
        app.parse(argc, argv);
        // The options cannot express that one of the three is needed, so the check is made by
        // hand. Throwing inside the try block gives it the same message and exit path as the
        // parser's own errors.
        if (from.empty() && !limit.frames && !limit.seconds) throw CLI::RequiredError("--frames, --seconds or --from");
    } catch (const CLI::ParseError& e) {
        // CLI11 reports --help as a ParseError whose exit code is 0. Other parse errors have their
        // message printed and end with 2.
        return app.exit(e) == 0 ? 0 : 2;
    }

    if (from.empty()) {
        if (!isOniFile(out)) return fail(out + ": the output must be an .oni file");
        return recordLive(out, limit);
    }
    std::string error;
    // The input's kind picks the direction: an .oni file becomes a directory, anything else is
    // treated as a recording directory.
    if (isOniFile(from)) {
        PendingOutput output;
        std::string note;
        // The chain runs left to right and stops at the first failure, so commit is reached only
        // after a complete conversion. The flag passed to reserve is true here, where the output
        // is a directory, and false for .oni files.
        if (!output.reserve(out, true, error) || !oniToRecording(from, output.path(), note, error) ||
            !output.commit(error))
            return fail(error);
        if (!note.empty()) std::cerr << toolName << ": " << note << std::endl;
        return 0;
    }
    if (!isOniFile(out)) return fail(out + ": the output of a recording directory must be an .oni file");
    PendingOutput output;
    if (!output.reserve(out, false, error) || !recordingToOni(from, output.path(), error) || !output.commit(error))
        return fail(error);
    return 0;
}
