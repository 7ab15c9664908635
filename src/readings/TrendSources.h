#pragma once

#include "readings/ReadingHistory.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

// What a trends window shows: the histories of the units it draws from, each with the
// channels it draws of that unit.
struct TrendSource {
    std::shared_ptr<const ReadingHistory> History;
    // The unit's name in the window ("10001"), before each of its series' names.
    std::string Label;
    std::array<bool, 4> Channels = {true, true, true, true};
};

struct TrendView {
    std::string Title;
    std::vector<TrendSource> Sources;
};
