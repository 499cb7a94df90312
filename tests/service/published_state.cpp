#include "published_state.h"

#include <future>

bool resultMutexIsFree() {
    // try_lock on a mutex the calling thread holds is undefined, so ask another thread.
    return std::async(std::launch::async, [] {
               std::mutex& mutex = *resultMutex.load();
               if (!mutex.try_lock()) return false;
               mutex.unlock();
               return true;
           }).get();
}
