#include "estimate/frame_inputs.h"

#include <filesystem>

#include "acquisition/point_cloud.h"

CameraInfo oniCamera(const std::string& path, const OniSummary& summary, std::string& note) {
    CameraInfo camera;
    if (summary.fps > 0 && summary.fps <= 1000) camera.fps = static_cast<int>(summary.fps);
    if (summary.hasConstants && summary.zpps > 0.0) {
        camera.zpd = summary.zpd;
        camera.zpps = summary.zpps;
    } else {
        note = path + " has no ZPD and ZPPS: using the Kinect's 120 and 0.1042";
    }
    return camera;
}

bool collectFrames(const std::vector<std::string>& inputs, std::optional<unsigned long long> zpd,
                   std::optional<double> zpps, std::vector<FrameInput>& frames, std::vector<std::string>& notes,
                   std::string& error) {
    frames.clear();
    notes.clear();
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string& input = inputs[i];
        std::error_code ec;
        CameraInfo camera;
        std::vector<std::string> paths;
        OniSummary oni;
        const bool isOni = isOniFile(input);
        if (isOni) {
            if (!checkOniFile(input, oni, error)) return false;
            std::string note;
            camera = oniCamera(input, oni, note);
            if (!note.empty() && !(zpd && zpps)) notes.push_back(note);
        } else if (std::filesystem::is_directory(input, ec)) {
            if (!readCameraInfo(input, camera, error) || !listFrames(input, paths, error)) return false;
            if (camera.width != cloudCols || camera.height != cloudRows) {
                error = input + ": camera.json gives " + std::to_string(camera.width) + "x" +
                        std::to_string(camera.height) + ", the tracker needs " + std::to_string(cloudCols) + "x" +
                        std::to_string(cloudRows);
                return false;
            }
        } else {
            paths.push_back(input);
        }
        if (zpd) camera.zpd = *zpd;
        if (zpps) camera.zpps = *zpps;
        const int index = static_cast<int>(i);
        for (size_t k = 0; k < paths.size(); ++k) frames.push_back({paths[k], camera, index, static_cast<int>(k), -1, {}});
        for (uint32_t k = 0; isOni && k < oni.frames; ++k)
            frames.push_back({input, camera, index, static_cast<int>(k), static_cast<int>(k), oni});
    }
    return true;
}

bool FrameReader::read(const FrameInput& frame, cv::Mat& depth, std::string& error) {
    if (frame.oniFrame < 0) return readDepthFrame(frame.path, cloudCols, cloudRows, depth, error);
    // The frames of one file come in order, from 0.
    if (frame.oniFrame == 0 || !oni_) {
        oni_ = std::make_unique<OniFrameReader>();
        if (!oni_->openChecked(frame.path, frame.oni, error)) return false;
    }
    return oni_->next(depth, error);
}

std::string FrameReader::name(const FrameInput& frame) {
    return frame.oniFrame < 0 ? frame.path : frame.path + "#" + std::to_string(frame.oniFrame);
}
