#pragma once

#include "platform/TimerHost.h"

#include <QObject>
#include <QTimer>

#include <map>
#include <memory>

// A page's timers on QTimer; ticks arrive through the Qt event loop. A tick that falls due
// while an operation of the core is in progress (a wait of it runs the event loop) is not run
// inside it but once afterwards, however often it fell due meanwhile; a box of the operation
// that waits for the person lets ticks run under it.
class QtTimers : public TimerHost {
public:
    explicit QtTimers(std::function<void(int)> onTick) : m_onTick(std::move(onTick)) {}
    QtTimers(const QtTimers&) = delete;
    QtTimers& operator=(const QtTimers&) = delete;
    ~QtTimers() override;
    void StartTimer(int id, int intervalMs) override;
    void StopTimer(int id) override;
    bool IsTimerRunning(int id) const override;

private:
    void Due(int id);
    // A deferred tick: only a timer still running ticks.
    void Deliver(int id);

    std::function<void(int)> m_onTick;
    std::map<int, std::unique_ptr<QTimer>> m_timers;
};

class QtTimerFactory : public TimerFactory {
public:
    std::unique_ptr<TimerHost> CreateTimers(std::function<void(int id)> onTick) override {
        return std::make_unique<QtTimers>(std::move(onTick));
    }
};
