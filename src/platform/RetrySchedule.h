#pragma once

#include <cstddef>
#include <vector>

// The waits before the tries to reach a lost unit again: 1, 2, 5, 10 and 30 s, then every
// 30 s. The station agent and the window's automatic reconnect both follow it.
struct RetrySchedule {
    std::vector<int> DelaysMs = {1000, 2000, 5000, 10000, 30000};

    // The wait before the next try after failures tries that failed (0: the first try after
    // the loss); the last delay repeats for ever. 0 for an empty schedule.
    int DelayMs(std::size_t failures) const;
    // The same in whole seconds, rounded up, as the operator is told it.
    int DelaySeconds(std::size_t failures) const;
};
