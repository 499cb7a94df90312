/*
 * Checks that handlers can be registered, raised and removed, also from within a call. Each
 * handler gets a Counter as its cookie and tallies its calls there.
 */
#include "state_callbacks.h"

#include <gtest/gtest.h>

namespace {

struct Counter {
    int calls = 0;
    // Needed by countAndLeave alone, which removes itself through them; count leaves them unused.
    StateCallbacks* list = nullptr;
    XnCallbackHandle self = nullptr;
};

void XN_CALLBACK_TYPE count(void* cookie) { ++static_cast<Counter*>(cookie)->calls; }

void XN_CALLBACK_TYPE countAndLeave(void* cookie) {
    auto* counter = static_cast<Counter*>(cookie);
    ++counter->calls;
    counter->list->remove(counter->self);
}

TEST(StateCallbacks, RaiseCallsEachRegisteredHandlerUntilItIsRemoved) {
    StateCallbacks list;
    Counter a, b;
    XnCallbackHandle ha = nullptr, hb = nullptr;
    ASSERT_EQ(list.add(count, &a, ha), XN_STATUS_OK);
    ASSERT_EQ(list.add(count, &b, hb), XN_STATUS_OK);
    EXPECT_NE(ha, hb);
    list.raise();
    list.remove(ha);
    list.raise();
    // Both handlers run in the first raise, and only b is left for the second.
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 2);
}

TEST(StateCallbacks, HandlerMayRemoveItselfWhileRaised) {
    StateCallbacks list;
    Counter leaver;
    leaver.list = &list;
    // add writes the handle straight into the cookie, where the handler finds it once raise runs.
    ASSERT_EQ(list.add(countAndLeave, &leaver, leaver.self), XN_STATUS_OK);
    list.raise();
    list.raise();
    EXPECT_EQ(leaver.calls, 1);
}

TEST(StateCallbacks, RefusesAMissingHandler) {
    StateCallbacks list;
    XnCallbackHandle handle = nullptr;
    EXPECT_EQ(list.add(nullptr, nullptr, handle), XN_STATUS_NULL_INPUT_PTR);
    list.raise();  // nothing registered, nothing called
}

}  // namespace
