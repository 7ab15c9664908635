/*
 * Measures elapsed time in the ticks of the steady clock, or of a clock set by a test, and
 * converts them to milliseconds less the cost of one reading. ElapsedMs gives 0 until Init has
 * run; Start runs Init on first use.
 */
#include "link/CIntervalTimer.h"

#include <chrono>
#include <ratio>

int MillisecondsSince(LinkClock::time_point start) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(LinkClock::now() - start).count());
}

std::int64_t CIntervalTimer::Now() const {
    const auto now = m_clock ? m_clock() : LinkClock::now();
    return now.time_since_epoch().count();
}

int CIntervalTimer::Init(double& resolutionUs) {
    using Period = LinkClock::period;
    // Ticks per second: a nanosecond period gives 1000000000, a resolution of 0.001 µs.
    m_frequency = Period::den / Period::num;
    resolutionUs = 1000000.0 / static_cast<double>(m_frequency);
    m_reading1 = Now();
    m_reading2 = Now();
    m_overhead = static_cast<double>(m_reading2 - m_reading1) / static_cast<double>(m_frequency);
    m_startMark = Now();
    return 0;
}

void CIntervalTimer::Start() {
    if (m_frequency == 0) {
        double ignored = 0.0;
        Init(ignored);
    }
    m_startMark = Now();
}

std::int64_t CIntervalTimer::ElapsedMs() {
    if (m_frequency == 0) {
        return 0;
    }
    m_lastReading = Now();
    const double seconds =
        static_cast<double>(m_lastReading - m_startMark) / static_cast<double>(m_frequency);
    // Rounds to the nearest millisecond: 0.0125 s gives (12500 + 500) / 1000 = 13.
    const double ms = ((seconds - m_overhead) * 1000000.0 + 500.0) / 1000.0;
    return ms < 0.0 ? 0 : static_cast<std::int64_t>(ms);
}
