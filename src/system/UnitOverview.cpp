/*
 * Turns the pages of the system window and their reading histories into overview rows and their
 * cell texts. BuildOverview walks the unit pages in the unit view or ViewUnits in the module view,
 * reusing the caller's row storage. FillRow copies each page's link, address and channel fields,
 * then FillLimitedReadings adds the latest readings and their limit marks, and the row's state is
 * chosen last from all of them. Cell, CellOutOfLimits and OverviewColumnHeader read only the
 * finished rows, and SelectOverviewRow hands a row's Tab back to the tab strip.
 */
#include "system/UnitOverview.h"

#include "platform/Format.h"
#include "protocol/StatusCodes.h"
#include "readings/ReadingsCsv.h"
#include "system/CTabDlg.h"
#include "unit/CLumatrelDlg.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

namespace {

constexpr const char* kOutOfLimitsMark = "! ";

// Uses the latest reading's Max; a NaN or infinite value counts as not read, so its cell stays
// empty.
std::optional<float> LatestValue(const ReadingHistory& history, Quantity quantity) {
    const std::optional<ReadingValue> value = history.Latest(quantity);
    if (!value || !std::isfinite(value->Max)) {
        return std::nullopt;
    }
    return value->Max;
}

std::string Text(std::optional<float> value) {
    return value ? FormatReading(*value) : std::string();
}

// Assumes the quantities of channels A to D follow one another in Quantity: channel 2 of
// ActualCurrentA is the enumerator two after it.
Quantity Of(Quantity first, std::size_t channel) {
    return static_cast<Quantity>(static_cast<std::size_t>(first) + channel);
}

// A page whose monitoring timer id runs on this history, the page itself or, in the module
// view, one of the module pages on its link.
bool Polled(const CTabDlg& system, const CLumatrelDlg& page, int id) {
    // The page's own timer counts only while it has a link.
    if (page.Link != nullptr && page.MonitorTimerRunning(id)) {
        return true;
    }
    // Other pages on the same History, such as module pages, count the same way.
    for (const CLumatrelDlg* other : system.Units) {
        if (other != nullptr && other->History == page.History && other->Link != nullptr &&
            other->MonitorTimerRunning(id)) {
            return true;
        }
    }
    return false;
}

// A polled reading that came last longer ago than a silence the history counts as a gap.
bool Stale(const ReadingHistory& history, Quantity quantity, std::int64_t now) {
    const std::optional<ReadingValue> value = history.Latest(quantity);
    const HistoryLimits& limits = history.Limits();
    // No latest reading is never stale. With SilentPeriods 3 and PeriodMs 1000, a reading last
    // seen more than 3000 ms before now is.
    return value && now - value->Last > limits.SilentPeriods * limits.PeriodMs;
}

std::string OneLine(std::string text) {
    for (char& c : text) {
        // So "A\r\nB" becomes "A  B".
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

void FillRow(const CTabDlg& system, const CLumatrelDlg& page, const OverviewLimits& limits,
             std::int64_t now, OverviewRow& row) {
    const ReadingHistory& history = *page.History;
    // A link object alone is not enough; the page must also report the connection.
    row.Connected = page.Link != nullptr && page.IsConnected != 0;
    row.Interface = page.SelectedIf;
    if (page.SelectedIf == "TCP") {
        // The host name wins over the IP address; any other interface is shown as the serial port
        // and its baud rate.
        const std::string& host = !page.HostName.empty() ? page.HostName : page.IpAdr;
        row.Address = Format("%s:%d", host.c_str(), static_cast<int>(page.IpPort));
    } else {
        row.Address = Format("%s %d", page.PortRs232.c_str(), static_cast<int>(page.Baudrate));
    }
    row.Mode = page.OperatingModeText;

    // The code as the unit sent it: a float neither holds every code nor converts back
    // from the largest ones.
    const std::optional<std::int32_t> code = history.LatestErrorCode();
    row.ErrorCode = code ? std::to_string(*code) : std::string();
    row.ErrorText = code ? StatusCodeText(*code) : std::string();

    for (std::size_t c = 0; c < 4; ++c) {
        OverviewChannel& channel = row.Channels[c];
        const std::optional<float> set = LatestValue(history, Of(Quantity::SetCurrentA, c));
        // Without a set current in the history, the page's setpoint for the channel is shown.
        channel.SetCurrent = set ? FormatReading(*set) : Format("%d", page.CurrentSetpoint[c]);
        channel.ActualCurrent = Text(LatestValue(history, Of(Quantity::ActualCurrentA, c)));
        channel.On = page.Controls.Channels[c].OnOff;
        channel.OnKnown = page.Controls.Channels[c].OnOffKnown;
        channel.HasModule = !page.TesselSerNrText[c].empty();
        const std::string& caption = page.Controls.Channels[c].Caption;
        // Without "  S/N:" find gives npos and the whole caption is kept.
        channel.Name = caption.substr(0, caption.find("  S/N:"));
    }
    // Runs after the channel loop because it reads each channel's HasModule set there.
    const bool temperatureOut = FillLimitedReadings(
        [&history](Quantity quantity) { return LatestValue(history, quantity); }, limits, row);

    bool silent = false;
    // Timer ids 1, 2 and 3 are each paired with one quantity; the row is silent when any running
    // one has a stale quantity.
    for (const auto& [id, quantity] :
         {std::pair{1, Quantity::ControllerTemperatureA}, std::pair{2, Quantity::InputVoltage},
          std::pair{3, Quantity::ErrorCode}}) {
        silent = silent || (Polled(system, page, id) && Stale(history, quantity, now));
    }

    // The order gives the worst state: a connected unit with error code 5 and a hot channel is
    // Error, and a disconnected one is Lost or NotConnected whatever its readings.
    if (!row.Connected) {
        row.State = page.LinkLost ? OverviewState::Lost : OverviewState::NotConnected;
    } else if (code && *code != 0) {
        row.State = OverviewState::Error;
    } else if (temperatureOut || row.InputVoltageOutOfLimits) {
        row.State = OverviewState::OutOfLimits;
    } else if (silent) {
        row.State = OverviewState::Silent;
    } else {
        row.State = OverviewState::Ok;
    }
}

} // namespace

const char* OverviewStateText(OverviewState state) {
    switch (state) {
    case OverviewState::Lost:
        return "link lost";
    case OverviewState::Error:
        return "error";
    case OverviewState::OutOfLimits:
        return "out of limits";
    case OverviewState::Silent:
        return "no readings";
    case OverviewState::Ok:
        return "connected";
    case OverviewState::NotConnected:
        // Falls through, as does any value outside the enumerators, to "not connected".
        break;
    }
    return "not connected";
}

const char* OverviewColumnTitle(OverviewColumn column) {
    static constexpr const char* kTitles[kOverviewColumns] = {
        "State",     "Unit",      "Last error", "Input mV",  "Channel A", "Channel B",
        "Channel C", "Channel D", "Mode",       "Interface", "Address"};
    // The array follows the enum's order, so adding a column needs both changed and
    // kOverviewColumns raised.
    return kTitles[static_cast<std::size_t>(column)];
}

std::string OverviewColumnHeader(OverviewColumn column, const std::vector<OverviewRow>& rows) {
    if (column < OverviewColumn::ChannelA || column > OverviewColumn::ChannelD) {
        return OverviewColumnTitle(column);
    }
    const std::size_t c =
        static_cast<std::size_t>(column) - static_cast<std::size_t>(OverviewColumn::ChannelA);
    // Column ChannelC gives c 2, letter 'C' and "Channel C (X10)" while no row names the channel.
    const char letter = static_cast<char>('A' + c);
    std::vector<std::string> names;
    for (const OverviewRow& row : rows) {
        const std::string& name = row.Channels[c].Name;
        // Names are kept once, in the order rows first give them: "Tessel 1" then "Tessel 2" gives
        // "A (Tessel 1, Tessel 2)".
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
    std::string header;
    if (names.empty()) {
        header = Format("Channel %c (X%d)", letter, static_cast<int>(8 + c));
    } else {
        header = Format("%c (", letter);
        for (std::size_t i = 0; i < names.size(); ++i) {
            header += (i == 0 ? "" : ", ") + names[i];
        }
        header += ")";
    }
    return header + "\nswitch set / actual mA\ncontroller / Tessel °C  LED mV";
}

std::string OverviewRow::Cell(OverviewColumn column) const {
    switch (column) {
    case OverviewColumn::State:
        return OverviewStateText(State);
    case OverviewColumn::Unit:
        return Unit;
    case OverviewColumn::Interface:
        return Interface;
    case OverviewColumn::Address:
        return Address;
    case OverviewColumn::Mode:
        return Mode;
    case OverviewColumn::Error:
        return ErrorText; // the status text names its code
    case OverviewColumn::InputVoltage:
        return (InputVoltageOutOfLimits ? kOutOfLimitsMark : "") + InputVoltage;
    case OverviewColumn::ChannelA:
    case OverviewColumn::ChannelB:
    case OverviewColumn::ChannelC:
    case OverviewColumn::ChannelD:
        break;
    }
    // Only the four channel columns reach here, so the index is 0 to 3.
    const OverviewChannel& channel = Channels[static_cast<std::size_t>(column) -
                                              static_cast<std::size_t>(OverviewColumn::ChannelA)];
    auto orDash = [](const std::string& text) { return text.empty() ? std::string("-") : text; };
    // An unknown switch state shows "? " whatever On holds; with the channel on, set "650" and no
    // actual current read, the first line is "on 650 / - mA".
    std::string text = (!channel.OnKnown ? "? "
                        : channel.On     ? "on "
                                         : "off ") +
                       channel.SetCurrent + " / " + orDash(channel.ActualCurrent) + " mA\n";
    if (channel.TemperatureOutOfLimits) {
        text += kOutOfLimitsMark;
    }
    text += orDash(channel.ControllerTemperature) + " / " +
            (channel.HasModule ? orDash(channel.TesselTemperature) : std::string("-")) + " °C  " +
            orDash(channel.LedVoltage) + " mV";
    return text;
}

bool OverviewRow::CellOutOfLimits(OverviewColumn column) const {
    if (column == OverviewColumn::InputVoltage) {
        return InputVoltageOutOfLimits;
    }
    if (column >= OverviewColumn::ChannelA && column <= OverviewColumn::ChannelD) {
        return Channels[static_cast<std::size_t>(column) -
                        static_cast<std::size_t>(OverviewColumn::ChannelA)]
            .TemperatureOutOfLimits;
    }
    return false;
}

void BuildOverview(const CTabDlg& system, const OverviewLimits& limits, std::int64_t now,
                   std::vector<OverviewRow>& rows) {
    const bool moduleView = system.ViewMode == 1;
    const auto& pages = moduleView ? system.ViewUnits : system.Units;
    std::size_t count = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const CLumatrelDlg* page = pages[i];
        // Stops at the first null page, and in the unit view at UnitCount; rows past that point
        // are dropped by the resize below.
        if (page == nullptr || (!moduleView && static_cast<int>(i) >= system.UnitCount)) {
            break;
        }
        // Rows are added only when needed and reset before filling, so no field stays from the
        // previous refresh.
        if (rows.size() <= count) {
            rows.emplace_back();
        }
        OverviewRow& row = rows[count++];
        row = OverviewRow{};
        if (!moduleView) {
            row.Tab = static_cast<int>(i);
            // A page without an Item keeps an empty Unit.
            if (i < system.TabCtrl.Items.size()) {
                row.Unit = OneLine(system.TabCtrl.Items[i].Title);
            }
        } else {
            // Behind the module view a unit has no tab of its own: its first module's stands in.
            for (int k = 0; k < system.UnitCount && k < CTabDlg::kMaxUnits; ++k) {
                const CLumatrelDlg* module = system.Units[static_cast<std::size_t>(k)];
                // The first unit page sharing the history gives the tab; with none, Tab stays -1.
                if (module != nullptr && module->History == page->History) {
                    row.Tab = k;
                    break;
                }
            }
            // In the module view a row is named interface:serial number, the page's reported
            // serial number first.
            row.Unit = page->SelectedIf + ":" +
                       (!page->SerNrText.empty() ? page->SerNrText : page->UnitSerNr());
        }
        FillRow(system, *page, limits, now, row);
    }
    // Shrinks rows when fewer pages are shown than at the last refresh.
    rows.resize(count);
}

bool FillLimitedReadings(const std::function<std::optional<float>(Quantity)>& latest,
                         const OverviewLimits& limits, OverviewRow& row) {
    const std::optional<float> input = latest(Quantity::InputVoltage);
    row.InputVoltage = Text(input);
    row.InputVoltageOutOfLimits =
        OutsideLimits(input, limits.InputVoltageLow, limits.InputVoltageHigh);
    bool temperatureOut = false;
    for (std::size_t c = 0; c < 4; ++c) {
        OverviewChannel& channel = row.Channels[c];
        const std::optional<float> controller = latest(Of(Quantity::ControllerTemperatureA, c));
        const std::optional<float> tessel = latest(Of(Quantity::TesselTemperatureA, c));
        channel.ControllerTemperature = Text(controller);
        channel.TesselTemperature = Text(tessel);
        channel.LedVoltage = Text(latest(Of(Quantity::LedVoltageA, c)));
        // A channel without a module reports a Tessel temperature of 0: no reading of a module.
        channel.TemperatureOutOfLimits =
            OutsideLimits(controller, limits.TemperatureLow, limits.TemperatureHigh) ||
            (channel.HasModule &&
             OutsideLimits(tessel, limits.TemperatureLow, limits.TemperatureHigh));
        // One channel out of limits is enough for the row.
        temperatureOut = temperatureOut || channel.TemperatureOutOfLimits;
    }
    return temperatureOut;
}

std::vector<OverviewRow> BuildOverview(const CTabDlg& system, const OverviewLimits& limits,
                                       std::int64_t now) {
    std::vector<OverviewRow> rows;
    BuildOverview(system, limits, now, rows);
    return rows;
}

bool SelectOverviewRow(CTabDlg& system, const OverviewRow& row) {
    // Catches Tab -1 and a tab removed since the rows were built.
    if (row.Tab < 0 || row.Tab >= system.TabCtrl.GetCount()) {
        return false;
    }
    // Goes through OnSelChange, the path of a click on the tab, so the page is shown and the view
    // told.
    system.TabCtrl.OnSelChange(row.Tab);
    return true;
}
