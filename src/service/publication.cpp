/*
 * Hands head poses from the frame loop to Java readers. publishHeadPoses rewrites two parallel
 * vectors, in which entry i belongs to the same head, and exportHeadPoses reads them under the
 * same lock, so a reader sees one complete set.
 */
#include "service/publication.h"

#include "estimation/frame_results.h"
#include "viewer/scene_rendering.h"

std::vector<Vector3f> publishedCentres;
std::vector<Vector3f> publishedDirectionPoints;
std::atomic<std::mutex*> resultMutex{nullptr};

void createResultMutex() {
    if (resultMutex.load() != nullptr) return;
    std::mutex* created = new std::mutex;
    std::mutex* expected = nullptr;
    // If two threads get here together, one exchange fails and that thread deletes its own mutex,
    // leaving a single lock for everyone.
    if (!resultMutex.compare_exchange_strong(expected, created)) delete created;
}

void publishHeadPoses(ScenePass* pass) {
    std::mutex* mutex = resultMutex.load();
    if (mutex == nullptr) return;  // nothing can read before startup creates the lock
    std::lock_guard<std::mutex> hold(*mutex);

    const size_t n = frameMeans.size();
    // A pass without heads keeps the last published set readable.
    if (n == 0) return;

    publishedCentres.assign(n, Vector3f{});
    publishedDirectionPoints.assign(n, Vector3f{});
    for (size_t i = 0; i < n; ++i) {
        const HeadPose& pose = frameMeans[i];
        const Vector3f centre{pose[0], pose[1], pose[2]};
        if (pass) drawHeadSphere(*pass, centre);
        const Vector3f point = directionPoint(pose);
        if (pass) drawHeadDirection(*pass, centre, point);
        publishedCentres[i] = centre;
        publishedDirectionPoints[i] = point;
    }
}
