#pragma once

#include "readings/TrendSources.h"

class CTabDlg;
class CLumatrelDlg;

// The trends a page's Monitor menu shows. A unit page: its unit, all four channels. A module
// page (the module view): the module's channels on every unit that drives it, each unit's
// channels read from that unit's history. The title names the unit or the module.
TrendView TrendsOf(const CTabDlg* system, const CLumatrelDlg& page);
