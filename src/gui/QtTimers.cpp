/*
 * Keeps one QTimer per id, created on its first start and kept until this object goes. The tick
 * callback runs inside a CoreOperation, unless one is already in progress; in that case the tick
 * is deferred to Deliver.
 */
#include "gui/QtTimers.h"

#include "gui/CoreOperation.h"

QtTimers::~QtTimers() {
    // Deferred ticks capture this object, so Forget is told of it before it is gone.
    CoreOperation::Forget(this);
}

void QtTimers::StartTimer(int id, int intervalMs) {
    auto& timer = m_timers[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        QObject::connect(timer.get(), &QTimer::timeout, [this, id] { Due(id); });
    }
    // Starting a running timer restarts its period.
    timer->start(intervalMs);
}

void QtTimers::StopTimer(int id) {
    const auto it = m_timers.find(id);
    if (it != m_timers.end()) {
        it->second->stop();
    }
}

bool QtTimers::IsTimerRunning(int id) const {
    const auto it = m_timers.find(id);
    return it != m_timers.end() && it->second->isActive();
}

void QtTimers::Due(int id) {
    if (CoreOperation::InProgress()) {
        CoreOperation::Defer(this, id, [this, id] { Deliver(id); });
        return;
    }
    CoreOperation operation;
    const AwaitingPerson::Tick tick;
    m_onTick(id);
}

void QtTimers::Deliver(int id) {
    if (IsTimerRunning(id)) {
        Due(id);
    }
}
