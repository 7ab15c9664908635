/*
 * Picks a retry delay by failure count, repeating the last one.
 */
#include "platform/RetrySchedule.h"

#include <algorithm>

int RetrySchedule::DelayMs(std::size_t failures) const {
    if (DelaysMs.empty()) {
        return 0;
    }
    return DelaysMs[std::min(failures, DelaysMs.size() - 1)];
}

int RetrySchedule::DelaySeconds(std::size_t failures) const {
    // Rounds up: 1001 ms gives 2.
    return (DelayMs(failures) + 999) / 1000;
}
