#pragma once

#include <QApplication>
#include <QCursor>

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

// Marks a wait for the person at the screen (a modal box or dialog) inside a call. No
// exchange is in progress while a person is asked, so timer ticks, those queued before too,
// run under the box as they do outside any call; the call goes on when the box closes.
class AwaitingPerson {
public:
    AwaitingPerson();
    AwaitingPerson(const AwaitingPerson&) = delete;
    AwaitingPerson& operator=(const AwaitingPerson&) = delete;
    ~AwaitingPerson();

    // Runs show once the outermost box open has closed: a box raised by a timer tick that
    // ran under another comes after that one rather than over it.
    static void AfterOpenBoxes(std::function<void()> show);

    // Marks a timer tick; Underneath() tells whether the tick running came while a box waits.
    class Tick {
    public:
        Tick();
        Tick(const Tick&) = delete;
        Tick& operator=(const Tick&) = delete;
        ~Tick();

    private:
        bool m_underBox;
    };
    static bool TickUnderneath();
};

// Shows the wait cursor while an operation of the core runs, so a slow second never looks
// like a hang, and marks the operation as the one in progress.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }

private:
    CoreOperation m_operation;
};

// Shows the ordinary cursor over a box or dialog opened from a blocking operation, rather
// than the operation's wait cursor, and lets the monitoring go on under it.
class ArrowCursor {
public:
    ArrowCursor() { QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor)); }
    ArrowCursor(const ArrowCursor&) = delete;
    ArrowCursor& operator=(const ArrowCursor&) = delete;
    ~ArrowCursor() { QApplication::restoreOverrideCursor(); }

private:
    AwaitingPerson m_person;
};

// Runs what the operator asked for as an operation of the core, unless one is in progress
// already: the core does one thing at a time, and what reaches the window meanwhile (the
// busy indicator's modality keeps most of it away) is dropped. False when it was dropped.
template <typename Call> bool RunCoreCall(Call&& call) {
    if (CoreOperation::InProgress()) {
        return false;
    }
    WaitCursor wait;
    call();
    return true;
}
