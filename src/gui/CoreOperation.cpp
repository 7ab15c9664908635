/*
 * Keeps the process-wide state behind CoreOperation and AwaitingPerson: a call depth, a queue of
 * deferred ticks, a stack of depths put aside by open boxes, a queue of boxes waiting for every
 * box to close, and a count of ticks running under a box. When the outermost call ends, delivery
 * is scheduled on the event loop. An AwaitingPerson zeroes the depth so that queued ticks run
 * under its box, and puts the depth back when the box closes. Ticks are delivered one per timer
 * callback, and each delivery schedules the next while no call is open.
 */
#include "gui/CoreOperation.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <vector>

namespace {

struct DeferredTick {
    const void* Owner;
    int Id;
    std::function<void()> Deliver;
};

int g_depth = 0;
std::deque<DeferredTick> g_deferred;
bool g_scheduled = false;
// The call depths that boxes now open put aside, innermost last.
std::vector<int> g_setAside;
std::deque<std::function<void()>> g_afterBoxes;
int g_ticksUnderBox = 0;

void DeliverNext();

void ScheduleDelivery() {
    // Without an application instance there is no event loop, so the ticks stay queued until a
    // later ScheduleDelivery finds one.
    if (g_scheduled || g_deferred.empty() || QCoreApplication::instance() == nullptr) {
        return;
    }
    // From the event loop, not from inside the call that just ended.
    g_scheduled = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        g_scheduled = false;
        DeliverNext();
    });
}

void DeliverNext() {
    // A call may have started from the event loop before this callback ran; that call's destructor
    // schedules delivery again once it ends.
    if (g_depth > 0 || g_deferred.empty()) {
        return;
    }
    DeferredTick tick = std::move(g_deferred.front());
    g_deferred.pop_front();
    // The tick raises its own call; when that is over the next one follows.
    tick.Deliver();
    // This covers a tick whose delivery opened no call. When it did open one, the end of that call
    // has already scheduled the next tick, and g_scheduled makes this call do nothing.
    if (g_depth == 0) {
        ScheduleDelivery();
    }
}

} // namespace

CoreOperation::CoreOperation() {
    ++g_depth;
}

CoreOperation::~CoreOperation() {
    if (--g_depth == 0) {
        ScheduleDelivery();
    }
}

bool CoreOperation::InProgress() {
    return g_depth > 0;
}

void CoreOperation::Defer(const void* owner, int id, std::function<void()> deliver) {
    // A tick already queued keeps its place and its first deliver; the new deliver is dropped.
    const bool queued =
        std::any_of(g_deferred.begin(), g_deferred.end(),
                    [&](const DeferredTick& t) { return t.Owner == owner && t.Id == id; });
    if (!queued) {
        g_deferred.push_back({owner, id, std::move(deliver)});
    }
}

void CoreOperation::Forget(const void* owner) {
    g_deferred.erase(std::remove_if(g_deferred.begin(), g_deferred.end(),
                                    [owner](const DeferredTick& t) { return t.Owner == owner; }),
                     g_deferred.end());
}

AwaitingPerson::AwaitingPerson() {
    // The depth is saved so that the call counts on after the box closes. Boxes opened inside
    // boxes stack their saved depths here, innermost last.
    g_setAside.push_back(g_depth);
    g_depth = 0;
    // The depth is now zero, so ticks queued before the box are delivered from the box's own event
    // loop.
    ScheduleDelivery();
}

AwaitingPerson::~AwaitingPerson() {
    g_depth = g_setAside.back();
    g_setAside.pop_back();
    // Only the close of the outermost box, which leaves the stack empty, runs the waiting shows,
    // in the order they were queued.
    while (g_setAside.empty() && !g_afterBoxes.empty()) {
        std::function<void()> show = std::move(g_afterBoxes.front());
        g_afterBoxes.pop_front();
        show();
    }
}

void AwaitingPerson::AfterOpenBoxes(std::function<void()> show) {
    if (g_setAside.empty()) {
        show();
        return;
    }
    g_afterBoxes.push_back(std::move(show));
}

// Whether a box is open is fixed when the tick starts, so the decrement always matches the
// increment even if the box closes first.
AwaitingPerson::Tick::Tick() : m_underBox(!g_setAside.empty()) {
    if (m_underBox) {
        ++g_ticksUnderBox;
    }
}

AwaitingPerson::Tick::~Tick() {
    if (m_underBox) {
        --g_ticksUnderBox;
    }
}

bool AwaitingPerson::TickUnderneath() {
    return g_ticksUnderBox > 0;
}
