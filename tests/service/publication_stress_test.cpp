// The tracker thread publishes while eight native threads read through the export, each
// with its own JNI environment. Every pass publishes rows that carry the pass number, so a
// result mixing two passes, or a partial set, shows in its values.
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "estimation/frame_results.h"
#include "service/head_pose_export.h"
#include "service/publication.h"
#include "service/publication_math.h"
#include "support/fake_jni_env.h"

namespace {

constexpr int passCount = 4000;
constexpr int readerCount = 8;

int headCountOf(int pass) { return 1 + pass % 4; }

// Head `row` of pass `pass`: x is the pass, y the row; depth and angles vary with the pass.
HeadPose headOf(int pass, int row) {
    return {static_cast<float>(pass), static_cast<float>(row), 1000.0f + static_cast<float>(pass % 7),
            static_cast<float>(pass % 60 - 30), static_cast<float>(pass * 7 % 80 - 40), static_cast<float>(pass % 13)};
}

std::vector<HeadPose> headsOf(int pass) {
    std::vector<HeadPose> heads;
    for (int row = 0; row < headCountOf(pass); ++row) heads.push_back(headOf(pass, row));
    return heads;
}

struct ReaderResult {
    int nonNull = 0;
    int nullAfterHeads = 0;    // null once heads were published: the published set was lost
    int wrongSets = 0;         // rows that do not form one complete pass
    int passesBackwards = 0;   // a later call saw an older pass
    int lastPass = 0;
};

// Whether the rows are exactly the set that pass rows[0][0] published.
bool isOnePass(const std::vector<std::vector<double>>& rows) {
    if (rows.empty() || rows[0].size() != 6) return false;
    const int pass = static_cast<int>(rows[0][0]);
    if (pass < 1 || static_cast<int>(rows.size()) != headCountOf(pass)) return false;
    for (size_t i = 0; i < rows.size(); ++i) {
        const HeadPose head = headOf(pass, static_cast<int>(i));
        const Vector3f centre{head[0], head[1], head[2]};
        std::array<double, 3> unit{};
        if (!unitDirection(centre, directionPoint(head), unit)) return false;
        const std::vector<double>& r = rows[i];
        if (r.size() != 6 || r[0] != head[0] || r[1] != head[1] || r[2] != head[2]) return false;
        const double length = std::sqrt(r[3] * r[3] + r[4] * r[4] + r[5] * r[5]);
        if (std::abs(length - 1.0) > 1e-9) return false;
        for (int k = 0; k < 3; ++k)
            if (r[3 + k] != unit[k]) return false;
    }
    return true;
}

// `seen` mirrors result.lastPass for the publishing thread, which waits for the final pass.
void readUntil(const std::atomic<bool>& done, const std::atomic<int>& firstPublished, ReaderResult& result,
               std::atomic<int>& seen) {
    while (!done.load()) {
        const bool headsPublished = firstPublished.load() != 0;
        FakeJni jni;  // one environment per call, as every JNI call frame has its own local references
        jobjectArray array = exportHeadPoses(jni.env());
        if (array == nullptr) {
            if (headsPublished) ++result.nullAfterHeads;
            continue;
        }
        ++result.nonNull;
        const auto rows = jni.rows(array);
        if (!isOnePass(rows) || jni.badAccesses != 0 || jni.liveRows != 0) {
            ++result.wrongSets;
            continue;
        }
        const int pass = static_cast<int>(rows[0][0]);
        if (pass < result.lastPass) ++result.passesBackwards;
        result.lastPass = pass;
        seen = pass;
    }
}

TEST(PublicationStress, EightReadersOnlyEverSeeCompletePublishedSets) {
    createResultMutex();
    {
        std::lock_guard<std::mutex> hold(*resultMutex.load());
        publishedCentres.clear();
        publishedDirectionPoints.clear();
    }
    std::atomic<bool> done{false};
    std::atomic<int> firstPublished{0};
    std::atomic<int> readersStarted{0};
    std::vector<ReaderResult> results(readerCount);
    std::vector<std::atomic<int>> seen(readerCount);
    std::vector<std::thread> readers;
    for (int i = 0; i < readerCount; ++i)
        readers.emplace_back([&, i] {
            ++readersStarted;
            readUntil(done, firstPublished, results[static_cast<size_t>(i)], seen[static_cast<size_t>(i)]);
        });
    while (readersStarted.load() < readerCount) std::this_thread::yield();

    // The tracker thread: a pass without heads every fifth pass keeps the previous set.
    for (int pass = 1; pass <= passCount; ++pass) {
        frameMeans = pass % 5 == 0 ? std::vector<HeadPose>{} : headsOf(pass);
        publishHeadPoses(nullptr);
        if (pass == 1) firstPublished = 1;
        if (pass % 16 == 0) std::this_thread::yield();
    }
    // Let every reader see the final set at least once (a slow, sanitized or loaded run may
    // need a while; a reader that never does fails below).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto allSawTheEnd = [&] {
        for (const std::atomic<int>& s : seen)
            if (s.load() != passCount - 1) return false;
        return true;
    };
    while (!allSawTheEnd() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    done = true;
    for (std::thread& t : readers) t.join();

    for (int i = 0; i < readerCount; ++i) {
        SCOPED_TRACE("reader " + std::to_string(i));
        const ReaderResult& r = results[static_cast<size_t>(i)];
        EXPECT_GT(r.nonNull, 0);
        EXPECT_EQ(r.wrongSets, 0);
        EXPECT_EQ(r.nullAfterHeads, 0);
        EXPECT_EQ(r.passesBackwards, 0);
        EXPECT_EQ(r.lastPass, passCount - 1);  // the last pass has no heads and keeps pass - 1
    }
}

}  // namespace
