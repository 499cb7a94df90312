#pragma once
// The handlers OpenNI registers for one kind of node event (new data, mode change, ...).

#include <cstdint>
#include <mutex>
#include <vector>

#include <XnModuleInterface.h>

class StateCallbacks {
public:
    XnStatus add(XnModuleStateChangedHandler handler, void* cookie, XnCallbackHandle& handle);
    // Once remove() returns, the handler is not called again.
    void remove(XnCallbackHandle handle);
    // Calls every registered handler, from any thread.
    void raise();

private:
    struct Entry {
        uintptr_t id;
        XnModuleStateChangedHandler handler;
        void* cookie;
    };
    std::recursive_mutex mutex_;  // a handler may register or remove from within raise()
    std::vector<Entry> entries_;
    uintptr_t nextId_ = 1;
};
