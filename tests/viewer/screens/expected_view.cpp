/*
 * Computes where a world point should appear in the window. frameOnRecording turns the first depth
 * frame into a point cloud and aims the camera at the sphere around its centroid. projectOnScreen
 * then maps points through that camera's transform and field of view.
 */
#include "expected_view.h"

#include <cmath>
#include <vector>

#include "acquisition/point_cloud.h"
#include "common/recording.h"
#include "viewer/initial_framing.h"

bool frameOnRecording(const std::string& recording, int maxDistance, TrackballCamera& camera, std::string& error) {
    CameraInfo info;
    std::vector<std::string> frames;
    cv::Mat depth;
    if (!readCameraInfo(recording, info, error) || !listFrames(recording, frames, error) ||
        !readDepthFrame(frames.front(), info.width, info.height, depth, error))
        return false;
    cv::Mat cloud;
    shapePointCloud(cloud);
    // The sensor reports the pixel size of the zero plane at half the depth resolution.
    const float focal = focalLengthFrom(info.zpd, info.zpps * 2.0);
    const int valid = projectDepthMap(depth.ptr<uint16_t>(), depth.cols, focal, maxDistance, cloud);
    // A count equal to the minimum is refused too. The camera has not been touched yet, so a
    // failure leaves it as it was.
    if (valid <= framingMinimumPoints) {
        error = recording + ": first frame has only " + std::to_string(valid) + " valid points";
        return false;
    }
    const Vector3f centre = cloudCentroid(cloud);
    frameSphere(camera, centre, cloudRadius(cloud, centre));
    flipView(camera);
    return true;
}

// The point must lie in front of the camera, at negative eye z. With 800 x 800 and a 90 degree
// field of view the focal length is 400 pixels, so eye point (100, 50, -1000) lands on (440, 380).
cv::Point2d projectOnScreen(const TrackballCamera& camera, const Vector3f& point, int width, int height) {
    const Vector3f eye = transformPoint(camera.transform, point);
    const double focalPixels = height / 2.0 / std::tan(camera.fieldOfView / 2.0 * M_PI / 180.0);
    return {width / 2.0 + focalPixels * eye[0] / -eye[2], height / 2.0 - focalPixels * eye[1] / -eye[2]};
}
