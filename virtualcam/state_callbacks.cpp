/*
 * Keeps a list of handlers with their cookies and calls them in the order they were added. One
 * recursive mutex is held for the whole of raise(), so add() and remove() from another thread wait
 * until the running handlers have returned.
 */
#include "state_callbacks.h"

#include <algorithm>

XnStatus StateCallbacks::add(XnModuleStateChangedHandler handler, void* cookie, XnCallbackHandle& handle) {
    if (handler == nullptr) return XN_STATUS_NULL_INPUT_PTR;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Counting starts at 1, so the first handle is not null.
    const uintptr_t id = nextId_++;
    entries_.push_back({id, handler, cookie});
    handle = reinterpret_cast<XnCallbackHandle>(id);
    return XN_STATUS_OK;
}

void StateCallbacks::remove(XnCallbackHandle handle) {
    const uintptr_t id = reinterpret_cast<uintptr_t>(handle);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; }),
                   entries_.end());
}

void StateCallbacks::raise() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // By index: a handler may change the list while it runs.
    for (size_t i = 0; i < entries_.size(); ++i) {
        // A copy, because a handler that calls add() can make the vector reallocate and leave a
        // reference dangling.
        const Entry entry = entries_[i];
        entry.handler(entry.cookie);
    }
}
