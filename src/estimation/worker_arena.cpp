/*
 * Replaces the arena and its partitioner together when the thread count changes; a count of one
 * leaves no arena, meaning serial.
 */
#include "estimation/worker_arena.h"

void WorkerArena::resize(int threads) {
    const int count = threads > 0 ? threads : 0;
    if (count == threads_) return;
    threads_ = count;
    affinity_ = std::make_unique<tbb::affinity_partitioner>();
    if (count == 1) {
        arena_.reset();
        return;
    }
    arena_ = std::make_unique<tbb::task_arena>(count > 0 ? count : static_cast<int>(tbb::task_arena::automatic));
}
