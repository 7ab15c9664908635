#pragma once

#include "unit/ReadingHistory.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class CTabDlg;
class CLumatrelDlg;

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

// The trends a page's Monitor menu shows. A unit page: its unit, all four channels. A module
// page (the module view): the module's channels on every unit that drives it, each unit's
// channels read from that unit's history. The title names the unit or the module.
TrendView TrendsOf(const CTabDlg* system, const CLumatrelDlg& page);
