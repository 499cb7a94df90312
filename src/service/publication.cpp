#include "service/publication.h"

#include "estimation/frame_results.h"
#include "viewer/scene_rendering.h"

std::vector<Point3> publishedCentres;
std::vector<Point3> publishedDirectionPoints;
std::atomic<std::mutex*> resultMutex{nullptr};

void createResultMutex() {
    if (resultMutex.load() != nullptr) return;
    std::mutex* created = new std::mutex;
    std::mutex* expected = nullptr;
    if (!resultMutex.compare_exchange_strong(expected, created)) delete created;
}

void publishHeadPoses(ScenePass* pass) {
    std::mutex* mutex = resultMutex.load();
    if (mutex == nullptr) return;  // nothing can read before startup creates the lock
    std::lock_guard<std::mutex> hold(*mutex);

    const size_t n = frameMeans.size();
    // A pass without heads keeps the last published set readable.
    if (n == 0) return;

    publishedCentres.assign(n, Point3{});
    publishedDirectionPoints.assign(n, Point3{});
    for (size_t i = 0; i < n; ++i) {
        const HeadPose& pose = frameMeans[i];
        const Point3 centre{pose[0], pose[1], pose[2]};
        if (pass) drawHeadSphere(*pass, centre);
        const Point3 point = directionPoint(pose);
        if (pass) drawHeadDirection(*pass, centre, point);
        publishedCentres[i] = centre;
        publishedDirectionPoints[i] = point;
    }
}
