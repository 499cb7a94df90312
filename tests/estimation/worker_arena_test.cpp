/*
 * Checks how an arena hands indices to its threads: forEach must visit each index once whatever
 * the thread count, and a serial arena must keep index order. The last test makes sure that a
 * resize to the same count keeps the partitioner.
 */
#include <atomic>
#include <vector>

#include <gtest/gtest.h>

#include "estimation/worker_arena.h"

namespace {

TEST(WorkerArena, ForEachRunsEveryIndexOnceOnAnyCount) {
    WorkerArena workers;  // resized from case to case, as a workspace is
    for (int threads : {1, 0, 3, 1, 2}) {
        workers.resize(threads);
        EXPECT_EQ(workers.serial(), threads == 1);
        // For 0 the real count depends on the machine, so it is not checked.
        if (threads > 0) {
            EXPECT_EQ(workers.concurrency(), threads);
        }
        for (int count : {0, 1, 7, 1000}) {
            std::vector<std::atomic<int>> visits(static_cast<size_t>(count));
            for (auto& v : visits) v.store(0);
            workers.forEach(count, [&](int k) { visits[static_cast<size_t>(k)].fetch_add(1); });
            for (int k = 0; k < count; ++k)
                ASSERT_EQ(visits[static_cast<size_t>(k)].load(), 1) << threads << " threads, " << count << " indices";
        }
    }
}

TEST(WorkerArena, SerialRunsInOrderOnTheCallingThread) {
    WorkerArena serial(1);
    // Filled without a lock, which works because a serial arena calls back on this one thread.
    std::vector<int> order;
    serial.run([&] { serial.forEach(5, [&](int k) { order.push_back(k); }); });
    EXPECT_EQ(order, std::vector<int>({0, 1, 2, 3, 4}));
}

TEST(WorkerArena, KeepsWhatThePartitionerLearntWhileTheCountStays) {
    WorkerArena workers(2);
    tbb::affinity_partitioner* first = &workers.affinity();
    workers.resize(2);
    EXPECT_EQ(&workers.affinity(), first);
    EXPECT_EQ(workers.concurrency(), 2);
}

}  // namespace
