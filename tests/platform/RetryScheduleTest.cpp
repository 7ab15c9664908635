/*
 * Checks the retry delays. The default schedule waits 1, 2, 5, 10 and then 30 s, and keeps its
 * last step once the failure count runs past its end. DelaySeconds rounds a part second up, so 999
 * ms gives 1 and 1001 ms gives 2.
 */
#include "platform/RetrySchedule.h"

#include <gtest/gtest.h>

namespace {

TEST(RetrySchedule, WaitsOneTwoFiveTenAndThirtySecondsThenThirtyForEver) {
    const RetrySchedule schedule;
    struct Row {
        std::size_t Failures;
        int DelayMs;
    };
    for (const Row row : {Row{0, 1000}, Row{1, 2000}, Row{2, 5000}, Row{3, 10000}, Row{4, 30000},
                          Row{5, 30000}, Row{1000, 30000}}) {
        SCOPED_TRACE(row.Failures);
        EXPECT_EQ(schedule.DelayMs(row.Failures), row.DelayMs);
        EXPECT_EQ(schedule.DelaySeconds(row.Failures), row.DelayMs / 1000);
    }
}

TEST(RetrySchedule, TellsAPartSecondAsTheWholeSecondItEndsIn) {
    const RetrySchedule schedule{{1, 999, 1000, 1001}};
    EXPECT_EQ(schedule.DelaySeconds(0), 1);
    EXPECT_EQ(schedule.DelaySeconds(1), 1);
    EXPECT_EQ(schedule.DelaySeconds(2), 1);
    EXPECT_EQ(schedule.DelaySeconds(3), 2);
    // An empty schedule waits 0 ms.
    EXPECT_EQ(RetrySchedule{{}}.DelayMs(0), 0);
}

} // namespace
