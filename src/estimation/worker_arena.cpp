#include "estimation/worker_arena.h"

#include <map>
#include <memory>

tbb::task_arena& workerArena(int threads) {
    thread_local std::map<int, std::unique_ptr<tbb::task_arena>> arenas;
    const int key = threads > 0 ? threads : 0;
    auto& arena = arenas[key];
    if (!arena) {
        int concurrency = tbb::task_arena::automatic;
        if (key > 0) concurrency = key;
        arena = std::make_unique<tbb::task_arena>(concurrency);
    }
    return *arena;
}
