#include "gui/CoreOperation.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <deque>

namespace {

struct DeferredTick {
    const void* Owner;
    int Id;
    std::function<void()> Deliver;
};

int g_depth = 0;
std::deque<DeferredTick> g_deferred;
bool g_scheduled = false;

void DeliverNext();

void ScheduleDelivery() {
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
    if (g_depth > 0 || g_deferred.empty()) {
        return;
    }
    DeferredTick tick = std::move(g_deferred.front());
    g_deferred.pop_front();
    // The tick raises its own call; when that is over the next one follows.
    tick.Deliver();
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
