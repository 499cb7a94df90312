#pragma once
// The oneTBB arena that runs the estimator's parallel loops with a given number of threads.

#include <tbb/task_arena.h>

// threads 0 (or below): all cores. One arena per thread count, kept per calling thread.
tbb::task_arena& workerArena(int threads);
