#include "estimation/worker_arena.h"

#include <map>
#include <memory>

namespace {

struct Workers {
    std::unique_ptr<tbb::task_arena> arena;
    tbb::affinity_partitioner affinity;
};

Workers& workers(int threads) {
    thread_local std::map<int, Workers> byThreads;
    const int key = threads > 0 ? threads : 0;
    Workers& w = byThreads[key];
    if (!w.arena) {
        int concurrency = tbb::task_arena::automatic;
        if (key > 0) concurrency = key;
        w.arena = std::make_unique<tbb::task_arena>(concurrency);
    }
    return w;
}

}  // namespace

tbb::task_arena& workerArena(int threads) { return *workers(threads).arena; }

tbb::affinity_partitioner& workerAffinity(int threads) { return workers(threads).affinity; }
