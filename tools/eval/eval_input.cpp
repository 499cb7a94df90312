/*
 * Loads frames and labels so that the same index means the same frame in both. readEvalInput hands
 * .oni files to readOni and treats other paths as a recording directory. After a failure `input`
 * may be partly filled and should not be used.
 */
#include "eval/eval_input.h"

#include <filesystem>

#include "acquisition/oni_recording.h"

namespace fs = std::filesystem;

namespace {

bool readOni(const std::string& path, const std::string& poses, EvalInput& input, std::string& error) {
    OniSummary summary;
    if (!checkOniFile(path, summary, error)) return false;
    input.camera = oniCamera(path, summary, input.note);
    // Without a named file, dir/a.oni takes dir/poses.jsonl.
    const std::string posesPath = poses.empty() ? (fs::path(path).parent_path() / "poses.jsonl").string() : poses;
    if (!readPosesFile(posesPath, input.labels, error)) return false;
    if (input.labels.size() != summary.frames) {
        error = posesPath + ": " + std::to_string(input.labels.size()) + " lines for " + std::to_string(summary.frames) +
                " frames of " + path;
        return false;
    }
    // These frames all share one path, so the index is what tells them apart.
    for (uint32_t i = 0; i < summary.frames; ++i)
        input.frames.push_back({path, input.camera, 0, static_cast<int>(i), static_cast<int>(i), summary});
    return true;
}

}  // namespace

bool readEvalInput(const std::string& recording, const std::string& poses, EvalInput& input, std::string& error) {
    // Drops whatever an earlier call left, as frames are appended below.
    input = {};
    if (isOniFile(recording)) return readOni(recording, poses, input, error);
    LabelledRecording labelled;
    if (!readLabelledRecording(recording, labelled, error)) return false;
    // A named file replaces the labels read with the directory, so its line count has to be
    // checked against the frames here.
    if (!poses.empty()) {
        if (!readPosesFile(poses, labelled.labels, error)) return false;
        if (labelled.labels.size() != labelled.frames.size()) {
            error = poses + ": " + std::to_string(labelled.labels.size()) + " lines for " +
                    std::to_string(labelled.frames.size()) + " frames";
            return false;
        }
    }
    input.camera = labelled.camera;
    input.labels = std::move(labelled.labels);
    for (size_t i = 0; i < labelled.frames.size(); ++i)
        input.frames.push_back({labelled.frames[i], labelled.camera, 0, static_cast<int>(i), -1, {}});
    return true;
}
