#pragma once

#include <functional>

// Marks a call from the front end into the core. The core does one thing at a time on the one
// thread, also while a wait of it keeps the window alive: nothing the event loop runs
// meanwhile may start another call. A timer tick that falls due during a call is queued and
// delivered once, after the outermost call is over.
class CoreOperation {
public:
    CoreOperation();
    CoreOperation(const CoreOperation&) = delete;
    CoreOperation& operator=(const CoreOperation&) = delete;
    ~CoreOperation();

    static bool InProgress();
    // Queues owner's tick id for delivery after the call in progress; a tick of the same
    // owner and id already queued stands for this one too.
    static void Defer(const void* owner, int id, std::function<void()> deliver);
    // Drops the owner's queued ticks: its timers are going away.
    static void Forget(const void* owner);
};
