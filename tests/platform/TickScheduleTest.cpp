/*
 * Checks that TickSchedule keeps ticks on a fixed grid from its start time. After TickEnded, Due
 * is the first grid point at or after the tick's end, so ticks that fell due while one ran are
 * skipped rather than run late.
 */
#include "platform/TickSchedule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

namespace {

using std::chrono::milliseconds;

// Where the next tick of a 3000 ms schedule begins, after a first tick at 0 ms that ran for
// a while.
struct TickRow {
    const char* name;
    milliseconds tickEnd;
    milliseconds nextDue;
};

void PrintTo(const TickRow& row, std::ostream* os) {
    *os << row.name;
}

class TickScheduleAfterATick : public ::testing::TestWithParam<TickRow> {};

TEST_P(TickScheduleAfterATick, SkipsEveryTickThatFellDueWhileItRan) {
    // The clock's epoch is the start, so Due() - zero reads as an offset.
    const TickSchedule::Clock::time_point zero{};
    TickSchedule schedule(zero, milliseconds(3000));
    ASSERT_EQ(schedule.Due(), zero);
    schedule.TickEnded(zero + GetParam().tickEnd);
    EXPECT_EQ(schedule.Due() - zero, GetParam().nextDue);
}

// On a 3000 ms grid, a tick ending at 3001 ms has missed 3000 and waits for 6000. One ending at
// 7500 goes past 6000 to 9000. An end exactly on a grid point keeps that point.
INSTANTIATE_TEST_SUITE_P(
    Rows, TickScheduleAfterATick,
    ::testing::Values(TickRow{"Short", milliseconds(40), milliseconds(3000)},
                      TickRow{"EndsJustBeforeTheNextIsDue", milliseconds(2999), milliseconds(3000)},
                      TickRow{"EndsJustWhenTheNextIsDue", milliseconds(3000), milliseconds(3000)},
                      TickRow{"EndsJustAfterTheNextWasDue", milliseconds(3001), milliseconds(6000)},
                      TickRow{"RanOverTwoDueTimes", milliseconds(7500), milliseconds(9000)},
                      TickRow{"EndsJustWhenTheThirdIsDue", milliseconds(9000), milliseconds(9000)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TickSchedule, KeepsItsPhaseThroughShortAndLongTicks) {
    const TickSchedule::Clock::time_point zero{};
    TickSchedule schedule(zero, milliseconds(3000));
    // The grid stays anchored at zero, not at each tick's end: 10200 ms gives 12000, and 12050 ms
    // gives 15000.
    schedule.TickEnded(zero + milliseconds(100));
    EXPECT_EQ(schedule.Due() - zero, milliseconds(3000));
    schedule.TickEnded(zero + milliseconds(10200));
    EXPECT_EQ(schedule.Due() - zero, milliseconds(12000));
    schedule.TickEnded(zero + milliseconds(12050));
    EXPECT_EQ(schedule.Due() - zero, milliseconds(15000));
}

} // namespace
