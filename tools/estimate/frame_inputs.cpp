#include "estimate/frame_inputs.h"

#include <filesystem>

#include "acquisition/point_cloud.h"

bool collectFrames(const std::vector<std::string>& inputs, std::optional<unsigned long long> zpd,
                   std::optional<double> zpps, std::vector<FrameInput>& frames, std::string& error) {
    frames.clear();
    for (const std::string& input : inputs) {
        std::error_code ec;
        CameraInfo camera;
        std::vector<std::string> paths;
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
        if (zpd) camera.zpd = *zpd;
        if (zpps) camera.zpps = *zpps;
        for (const std::string& path : paths) frames.push_back({path, camera});
    }
    return true;
}
