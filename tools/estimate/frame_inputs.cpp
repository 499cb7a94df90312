/*
 * Expands the inputs into one flat list of frames, keeping the order of the inputs and the frame
 * order within each recording. Every entry carries its own camera constants, so recordings and
 * single images can be mixed in a run.
 */
#include "estimate/frame_inputs.h"

#include <filesystem>

#include "acquisition/point_cloud.h"

bool collectFrames(const std::vector<std::string>& inputs, std::optional<unsigned long long> zpd,
                   std::optional<double> zpps, std::vector<FrameInput>& frames, std::string& error) {
    frames.clear();
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string& input = inputs[i];
        std::error_code ec;
        CameraInfo camera;
        std::vector<std::string> paths;
        // A path that does not exist is also no directory, so it is listed as a single image and
        // fails only when that frame is read.
        if (std::filesystem::is_directory(input, ec)) {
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
        // Applied after camera.json has been read, so the flags win over it. A single image
        // without flags keeps the CameraInfo defaults.
        if (zpd) camera.zpd = *zpd;
        if (zpps) camera.zpps = *zpps;
        for (size_t k = 0; k < paths.size(); ++k)
            frames.push_back({paths[k], camera, static_cast<int>(i), static_cast<int>(k)});
    }
    return true;
}
