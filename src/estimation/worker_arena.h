#pragma once
// The oneTBB arena that runs the estimator's parallel loops with a chosen number of threads.

#include <memory>

#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

class WorkerArena {
public:
    // threads 0 (or below): all cores; 1: everything runs on the calling thread.
    explicit WorkerArena(int threads = 1) { resize(threads); }

    // Keeps the arena (and what its partitioner learnt) while the count stays the same.
    void resize(int threads);

    bool serial() const { return !arena_; }

    // Threads the loops run on: 1 when serial.
    int concurrency() const { return arena_ ? arena_->max_concurrency() : 1; }

    // body(k) for k in [0, count): in order on the calling thread when serial, else one
    // parallel loop in the arena, k taken by whichever thread is free. Returns when all are done.
    // Called inside run(), it stays in the arena.
    template <class Body>
    void forEach(int count, const Body& body) {
        if (!arena_) {
            for (int k = 0; k < count; ++k) body(k);
            return;
        }
        arena_->execute([&] { tbb::parallel_for(0, count, body); });
    }

    // Runs f inside the arena (serial: on the calling thread); run() and forEach() inside f run
    // f's parts directly.
    template <class F>
    void run(const F& f) {
        if (arena_)
            arena_->execute(f);
        else
            f();
    }

    // For the one loop that runs the same blocks every frame: it hands each worker the blocks
    // it had the last time.
    tbb::affinity_partitioner& affinity() { return *affinity_; }

private:
    int threads_ = -1;  // the count asked for: 0 all cores, 1 serial; -1 before the first
    std::unique_ptr<tbb::task_arena> arena_;              // null when serial
    std::unique_ptr<tbb::affinity_partitioner> affinity_;  // belongs to arena_'s threads
};
