// The tracker thread updates and publishes the tracks and the raw poses while native
// threads call both exports. Every tracked row of a frame carries the frame number as its
// votes, so a set mixing two frames, or a partial one, shows in its values.
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "estimation/frame_results.h"
#include "service/head_pose_export.h"
#include "service/publication.h"
#include "service/tracked_heads_export.h"
#include "service/tracked_publication.h"
#include "support/fake_jni_env.h"

namespace {

constexpr int frameCount = 1500;
constexpr int readerCount = 6;
constexpr int headCount = 3;

std::vector<HeadPose> stillHeads() {
    std::vector<HeadPose> heads;
    // Gives x = -600, 0 and 600 with yaw 0, 20 and 40. The heads stand still and far apart, so
    // each can keep its track and id over the whole run.
    for (int k = 0; k < headCount; ++k) heads.push_back({600.0f * k - 600.0f, 0, 1000, 0, 20.0f * k, 0});
    return heads;
}

// Each reader writes its own result, and the test reads it after joining the thread, so plain ints
// are enough.
struct ReaderResult {
    int trackedSets = 0;
    int rawSets = 0;
    int wrongSets = 0;
    int framesBackwards = 0;
    int lastFrame = 0;
};

// Whether the rows are the three tracks of one frame, ids 1 to 3; gives that frame.
bool isOneFrame(const std::vector<std::vector<double>>& rows, int& frame) {
    if (rows.size() != static_cast<size_t>(headCount)) return false;
    // Row 0 names the frame and the other rows must agree with it. The value is also written when
    // a later check fails, so callers may use it only after a true result.
    frame = static_cast<int>(rows[0][7]);
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::vector<double>& r = rows[i];
        if (r.size() != static_cast<size_t>(trackedRowLength) || r[0] != static_cast<double>(i + 1)) return false;
        if (r[7] != frame || r[8] != 0) return false;
        // A direction that is only partly filled in would not have length 1.
        if (std::abs(std::sqrt(r[4] * r[4] + r[5] * r[5] + r[6] * r[6]) - 1.0) > 1e-9) return false;
    }
    return true;
}

// Even calls take the raw export and odd calls the tracked one, until done is set. Unlike result,
// seen is atomic because the main thread polls it while the reader runs.
void readUntil(const std::atomic<bool>& done, ReaderResult& result, std::atomic<int>& seen) {
    for (int call = 0; !done.load(); ++call) {
        // A fresh environment per call keeps its counters to this one export and unshared between
        // threads.
        FakeJni jni;
        if (call % 2 == 0) {
            jobjectArray raw = exportHeadPoses(jni.env());
            if (raw == nullptr) continue;
            const auto rows = jni.rows(raw);
            if (rows.size() != static_cast<size_t>(headCount) || jni.liveRows != 0) ++result.wrongSets;
            ++result.rawSets;
            continue;
        }
        jobjectArray tracked = exportTrackedHeads(jni.env());
        // Null is the normal answer until the tracks are confirmed, so it counts neither as a set
        // nor as an error.
        if (tracked == nullptr) continue;
        int frame = 0;
        if (!isOneFrame(jni.rows(tracked), frame) || jni.badAccesses != 0 || jni.liveRows != 0) {
            ++result.wrongSets;
            continue;
        }
        ++result.trackedSets;
        // Reading the same frame twice is fine; just a smaller number means that an older set came
        // back.
        if (frame < result.lastFrame) ++result.framesBackwards;
        result.lastFrame = frame;
        seen = frame;
    }
}

TEST(TrackedStress, ReadersOfBothExportsSeeOnlyCompleteSets) {
    createResultMutex();
    resetTrackedHeads();
    {
        // Earlier tests in the same process may have left a set with another number of heads,
        // which the readers would count as wrong.
        std::lock_guard<std::mutex> hold(*resultMutex.load());
        publishedCentres.clear();
        publishedDirectionPoints.clear();
    }
    std::atomic<bool> done{false};
    std::atomic<int> started{0};
    std::vector<ReaderResult> results(readerCount);
    std::vector<std::atomic<int>> seen(readerCount);
    std::vector<std::thread> readers;
    for (int i = 0; i < readerCount; ++i)
        readers.emplace_back([&, i] {
            ++started;
            readUntil(done, results[static_cast<size_t>(i)], seen[static_cast<size_t>(i)]);
        });
    while (started.load() < readerCount) std::this_thread::yield();

    // The tracker thread: a frame cycle's tracking step, then the next display pass.
    for (int frame = 1; frame <= frameCount; ++frame) {
        frameMeans = stillHeads();
        frameClusters.assign(headCount, VoteCluster(static_cast<size_t>(frame)));
        updateTrackedHeads(frame / 30.0);
        publishHeadPoses(nullptr);
        // Gives the readers a chance to run between updates even on a machine with few cores.
        if (frame % 16 == 0) std::this_thread::yield();
    }
    // After the last frame nothing changes the tracks, so each reader should reach frame 1500
    // soon. The deadline turns a reader that does not into a failed lastFrame check instead of an
    // endless wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto allSawTheEnd = [&] {
        for (const std::atomic<int>& s : seen)
            if (s.load() != frameCount) return false;
        return true;
    };
    while (!allSawTheEnd() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Must come before the joins, since readUntil ends on this flag alone. The tracks are reset
    // after the joins, when no reader can see them vanish.
    done = true;
    for (std::thread& t : readers) t.join();
    resetTrackedHeads();

    for (int i = 0; i < readerCount; ++i) {
        SCOPED_TRACE("reader " + std::to_string(i));
        const ReaderResult& r = results[static_cast<size_t>(i)];
        EXPECT_GT(r.trackedSets, 0);
        EXPECT_GT(r.rawSets, 0);
        EXPECT_EQ(r.wrongSets, 0);
        EXPECT_EQ(r.framesBackwards, 0);
        EXPECT_EQ(r.lastFrame, frameCount);
    }
}

}  // namespace
