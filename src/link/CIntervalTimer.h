#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

// The clock every time budget of the links is measured on.
using LinkClock = std::chrono::steady_clock;

// Whole milliseconds from start to now on the link clock, cut towards zero.
int MillisecondsSince(LinkClock::time_point start);

// Milliseconds since a start mark, on the monotonic clock; bounds the transports' polling loops.
class CIntervalTimer {
public:
    // Sets the resolution in microseconds per tick and measures the cost of one reading.
    int Init(double& resolutionUs);
    void Start();
    // Whole milliseconds since Start, rounded to the nearest millisecond.
    std::int64_t ElapsedMs();

    // The readings' source: the steady clock unless set, so that a test can stop time.
    using Clock = std::function<LinkClock::time_point()>;
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    std::string m_strMessage;

private:
    std::int64_t Now() const;

    Clock m_clock;
    std::int64_t m_frequency = 0;
    double m_overhead = 0.0;
    std::int64_t m_reading1 = 0;
    std::int64_t m_reading2 = 0;
    std::int64_t m_startMark = 0;
    std::int64_t m_lastReading = 0;
};
