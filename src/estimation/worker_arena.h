#pragma once
// The oneTBB arena that runs the estimator's parallel loops with a given number of threads.

#include <thread>

#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

// threads 0 (or below): all cores. One arena per thread count, kept per calling thread.
tbb::task_arena& workerArena(int threads);

// The affinity partitioner of the arena workerArena(threads) gives, for the one loop that runs
// the same blocks every frame: it hands each worker the blocks it had the last time.
tbb::affinity_partitioner& workerAffinity(int threads);

// Waits until done() for a short step that another running worker is finishing: spins, then
// yields the core.
template <class Done>
void spinUntil(Done done) {
    for (int spins = 0; !done(); ++spins)
        if (spins > 64) std::this_thread::yield();
}
