#pragma once

#include "telemetry/Payloads.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class CLumatrelDlg;

// What the publisher of a unit knows beside its page: the unit's topic level, where its
// connection stands, and what it last switched and read.
struct UnitLinkState {
    std::string Name;
    // "connecting", "connected", "lost", "reconnecting" or "stopped".
    std::string Connection;
    int Attempt = 0;
    std::optional<int> RetryInSeconds;
    std::array<std::optional<bool>, 4> Switched;
    std::optional<std::int32_t> ErrorCode;
};

// The state message of the unit a page holds, as the station agent and the window publish it;
// its time is left 0 for the caller to stamp.
UnitState PageUnitState(const CLumatrelDlg& page, const UnitLinkState& link);

// The unit's topic level: its serial number as the configuration names it, else "unit-<n>"
// for the n-th unit counting from 1.
std::string PageUnitName(const CLumatrelDlg& page, int n);
