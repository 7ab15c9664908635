#pragma once

#include "readings/OverviewLimits.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CTabDlg;
class CLumatrelDlg;
enum class Quantity : std::uint8_t;

// The overview of all units: one row per unit with what its page and its reading history
// know now. A window draws the rows; everything it shows and marks is decided here.

// How a row is marked, the worst first. A window shows each with its own icon and colour, and
// the state's text in the first column.
enum class OverviewState {
    Lost,         // the link failed: "link lost"
    Error,        // the unit reports an error code: "error"
    OutOfLimits,  // a temperature or the input voltage left the profile's band: "out of limits"
    Silent,       // connected and monitored, but a monitored reading stopped coming: "no readings"
    Ok,           // connected, nothing to tell: "connected"
    NotConnected, // never connected, or disconnected: "not connected"
};
const char* OverviewStateText(OverviewState state);

// The columns, in the order a window shows them.
enum class OverviewColumn {
    State,
    Unit,  // the tab title on one line
    Error, // the text of the last error code read, which names the code
    InputVoltage,
    ChannelA,
    ChannelB,
    ChannelC,
    ChannelD,
    Mode,      // the operating mode as the page shows it
    Interface, // "TCP" or "RS232"
    Address,   // "address:port" over TCP, the serial port and its speed over RS232
};
constexpr int kOverviewColumns = 11;
const char* OverviewColumnTitle(OverviewColumn column);

struct OverviewChannel {
    std::string SetCurrent;    // mA, as the page holds it
    std::string ActualCurrent; // mA, as the unit last reported it; "" when not read
    bool On = false;
    bool OnKnown = true;
    bool HasModule = false;
    std::string ControllerTemperature; // °C; "" when not read
    std::string TesselTemperature;
    std::string LedVoltage; // mV
    bool TemperatureOutOfLimits = false;
    // The module the page names the channel after ("Tessel 1", "Tessel1" for a channel a
    // module spans from the one before); "" before the unit reported its modules.
    std::string Name;
};

struct OverviewRow {
    OverviewState State = OverviewState::NotConnected;
    // The tab a double-click selects: the unit's own in the unit view, its first module's in
    // the module view; -1 when it has none.
    int Tab = -1;
    bool Connected = false;
    std::string Unit;
    std::string Interface;
    std::string Address;
    std::string Mode;
    std::string ErrorCode; // "" when none was read
    std::string ErrorText;
    std::string InputVoltage;
    bool InputVoltageOutOfLimits = false;
    std::array<OverviewChannel, 4> Channels;

    // The text of a cell; a value outside its band begins with "! ", so that the mark is not
    // in the colour alone. Channel cells have two lines: "on 650 / 648 mA" and
    // "31 / 29 °C  3200 mV" (controller / Tessel temperature, LED voltage).
    std::string Cell(OverviewColumn column) const;
    // Whether the cell holds a value outside its band.
    bool CellOutOfLimits(OverviewColumn column) const;
};

struct OverviewRow;
// The header of a column, naming what its cells hold: a channel column as the pages name the
// channel ("A (Tessel 1)", the names of all rows when they differ, "Channel A (X8)" before any
// unit reported its modules), then "switch set / actual mA" and "controller / Tessel °C  LED mV".
std::string OverviewColumnHeader(OverviewColumn column, const std::vector<OverviewRow>& rows);

// Fills a row's input voltage and its channels' temperatures and LED voltages from the latest
// readings (latest gives none for a reading not read) and marks those outside the limits, a
// channel's Tessel temperature only where HasModule is set. Returns whether a channel's
// temperature is outside them.
bool FillLimitedReadings(const std::function<std::optional<float>(Quantity)>& latest,
                         const OverviewLimits& limits, OverviewRow& row);

// The rows of all units as they stand at now (UTC milliseconds, the readings' clock): the
// pages of the tabs in the unit view, the unit pages behind the tabs in the module view.
std::vector<OverviewRow> BuildOverview(const CTabDlg& system, const OverviewLimits& limits,
                                       std::int64_t now);
// The same into rows, which keeps its memory from one refresh to the next.
void BuildOverview(const CTabDlg& system, const OverviewLimits& limits, std::int64_t now,
                   std::vector<OverviewRow>& rows);

// A double-click on a row: its tab is selected as a click on the tab would. False when the row
// has no tab.
bool SelectOverviewRow(CTabDlg& system, const OverviewRow& row);
