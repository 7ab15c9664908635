/*
 * Checks that CIntervalTimer measures milliseconds from its latest Start against a clock that the
 * test moves by hand. Results are rounded to the nearest millisecond, and a clock that ran
 * backwards reads as zero. HandClock::Reader gives the timer a lambda that reads HandClock::Now,
 * so the timer sees every later change to Now.
 */
#include "link/CIntervalTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A clock that moves only when the test moves it.
struct HandClock {
    // One hour past the clock's epoch leaves room to move the clock back, as the -5ms row does.
    Clock::time_point Now = Clock::time_point(1h);
    CIntervalTimer::Clock Reader() {
        // Captures this, so the HandClock must outlive any timer using the reader; in the tests
        // the clock is declared before the timer.
        return [this] { return Now; };
    }
};

struct ElapsedRow {
    const char* Name;
    Clock::duration SinceStart;
    std::int64_t Ms;
};

void PrintTo(const ElapsedRow& row, std::ostream* os) {
    *os << row.Name;
}

class ElapsedMs : public ::testing::TestWithParam<ElapsedRow> {};

TEST_P(ElapsedMs, AreTheTimeSinceStartRoundedToTheNearestMillisecond) {
    HandClock clock;
    CIntervalTimer timer;
    timer.SetClock(clock.Reader());
    double resolutionUs = 0.0;
    ASSERT_EQ(timer.Init(resolutionUs), 0);
    EXPECT_GT(resolutionUs, 0.0);
    clock.Now += 7s; // Init's own start mark is not the one measured from
    timer.Start();
    clock.Now += GetParam().SinceStart;
    EXPECT_EQ(timer.ElapsedMs(), GetParam().Ms);
}

// 499us gives 0 and 500us gives 1, so an exact half rounds up, and 2999ms + 499us stays at 2999.
INSTANTIATE_TEST_SUITE_P(Rows, ElapsedMs,
                         ::testing::Values(ElapsedRow{"RightAfterStart", 0ns, 0},
                                           ElapsedRow{"JustUnderHalfAMillisecond", 499us, 0},
                                           ElapsedRow{"HalfAMillisecondRoundsUp", 500us, 1},
                                           ElapsedRow{"TheTcpReplyBudget", 3000ms, 3000},
                                           ElapsedRow{"JustUnderTheNextMillisecond", 2999ms + 499us,
                                                      2999},
                                           // Read as an unsigned 32-bit value by the loops, a
                                           // negative result would end every wait at once.
                                           ElapsedRow{"AClockThatWentBackGivesNothing", -5ms, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Start alone sets the mark. ElapsedMs reads 0 before any Start, and a second Start moves the
// mark, so 1200 drops back to 0.
TEST(CIntervalTimer, StartWithoutInitMeasuresToo) {
    HandClock clock;
    CIntervalTimer timer;
    timer.SetClock(clock.Reader());
    EXPECT_EQ(timer.ElapsedMs(), 0) << "before any start";
    timer.Start();
    EXPECT_EQ(timer.ElapsedMs(), 0);
    clock.Now += 1200ms;
    EXPECT_EQ(timer.ElapsedMs(), 1200);
    timer.Start();
    EXPECT_EQ(timer.ElapsedMs(), 0) << "a new start mark";
}

} // namespace
