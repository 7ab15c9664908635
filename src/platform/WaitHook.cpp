/*
 * Reports waits to an optional hook. Each Span raises a depth count on its WaitReports, and only
 * the outermost Span's end tells the hook the wait is over and clears the flags of that wait.
 * Report passes each wake-up on to the hook and latches a stop, so later wake-ups end without
 * asking the hook again. PauseFor cuts a pause into reported slices, and WaitStages passes stage
 * texts and stop questions to the hook.
 */
#include "platform/WaitHook.h"

#include "platform/Format.h"
#include "platform/Pause.h"

#include <algorithm>

void WaitReports::Attach(WaitHook* hook, std::string who) {
    m_hook = hook;
    m_who = std::move(who);
}

WaitReports::Span::Span(WaitReports& reports) : m_reports(reports) {
    ++m_reports.m_depth;
}

WaitReports::Span::~Span() {
    // Inner spans only lower the depth; the wait goes on until the outermost span ends.
    if (--m_reports.m_depth > 0) {
        return;
    }
    // The flag is read before it is cleared, so WaitEnded comes only after a wait that reported,
    // and the next wait starts unstopped.
    const bool reported = m_reports.m_reported;
    m_reports.m_reported = false;
    m_reports.m_stopped = false;
    if (reported && m_reports.m_hook != nullptr) {
        m_reports.m_hook->WaitEnded();
    }
}

bool WaitReports::Report(const std::string& what, int elapsedMs, int limitMs) {
    if (m_hook == nullptr) {
        return true;
    }
    // A given-up owner never asks the hook, and a stopped wait does not ask it again.
    if (m_stopped || m_givenUp) {
        return false;
    }
    m_reported = true;
    m_stopped = !m_hook->Waiting(WaitProgress{m_who, what, elapsedMs, limitMs});
    m_everStopped = m_everStopped || m_stopped;
    return !m_stopped;
}

void WaitReports::PauseFor(Pause& pause, const std::string& what, int ms) {
    if (m_hook == nullptr) {
        pause.Wait(ms);
        return;
    }
    Span span(*this);
    // The pause counts its own slices, so that a pause that does not sleep (in tests) still
    // reports the time it stands for.
    for (int done = 0; done < ms;) {
        // A wait already stopped does not pause at all.
        if (m_stopped || m_givenUp) {
            return;
        }
        // A pause of 250 ms gives slices of 100, 100 and 50, reported as 100, 200 and 250 of 250.
        const int slice = std::min(kWaitSliceMs, ms - done);
        pause.Wait(slice);
        done += slice;
        if (!Report(what, done, ms)) {
            return;
        }
    }
}

WaitStages::~WaitStages() {
    // StageEnded is sent only when at least one stage was reported.
    if (m_told && m_hook != nullptr) {
        m_hook->StageEnded();
    }
}

void WaitStages::Stage(const char* verb, int number, int count, const std::string& who) {
    if (m_hook == nullptr) {
        return;
    }
    m_told = true;
    m_hook->Stage(Format("%s %d of %d: %s", verb, number, count, who.c_str()));
}

bool WaitStages::StopRequested() {
    return m_hook != nullptr && m_hook->StopRequested();
}
