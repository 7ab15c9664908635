#pragma once

#include <chrono>

// The due times of a periodic tick that, as window timers do, never catches up: a tick that
// falls due while the one before it still runs is skipped, and the next one is the first due
// time at or after the end of the tick that ran.
class TickSchedule {
public:
    using Clock = std::chrono::steady_clock;

    TickSchedule(Clock::time_point first, Clock::duration period)
        : m_due(first), m_period(period) {}

    Clock::time_point Due() const { return m_due; }

    // The tick that was due has ended at end.
    void TickEnded(Clock::time_point end) {
        m_due += m_period;
        if (m_due < end) {
            // Whole periods, so that the ticks keep their phase.
            m_due += ((end - m_due + m_period - Clock::duration(1)) / m_period) * m_period;
        }
    }

private:
    Clock::time_point m_due;
    Clock::duration m_period;
};
