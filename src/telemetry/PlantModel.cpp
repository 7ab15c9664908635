/*
 * Keeps the plant overview's rows, one per station and unit, from MQTT messages under "lumatrel/".
 * Apply routes a topic to ApplyStatus, ApplyState or ApplyReadings, and the state and readings
 * paths create a row on first sight through RowFor, which keeps rows sorted by station and then
 * unit. Both fill the row and call Judge, which settles the error code and limit flags, and then
 * Mark, which picks the row's state and text. Tick runs Mark again so that rows go stale with time
 * alone. Each change sets a per-row flag that TakeChanges hands to the caller and clears.
 */
#include "telemetry/PlantModel.h"

#include "platform/Format.h"
#include "protocol/StatusCodes.h"
#include "readings/OverviewLimits.h"
#include "readings/ReadingsCsv.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using nlohmann::json;

constexpr const char* kPrefix = "lumatrel/";

// The levels of a topic below "lumatrel/"; empty when it does not begin so.
std::vector<std::string_view> Levels(std::string_view topic) {
    std::vector<std::string_view> levels;
    // "lumatrel/" has 9 characters; substr clamps a shorter topic, which then does not match.
    if (topic.substr(0, 9) != kPrefix) {
        return levels;
    }
    topic.remove_prefix(9);
    // Each level is the text up to the next '/', and the last level is the rest.
    // "lumatrel/s1/u2/state" gives "s1", "u2" and "state", and a trailing '/' gives an empty last
    // level.
    for (;;) {
        const std::size_t slash = topic.find('/');
        levels.push_back(topic.substr(0, slash));
        if (slash == std::string_view::npos) {
            return levels;
        }
        topic.remove_prefix(slash + 1);
    }
}

std::optional<float> NumberOf(const json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_number()) {
        return std::nullopt;
    }
    const double value = it->get<double>();
    // A non-finite value, or one outside float's range, counts as not read rather than turning
    // into infinity in the cast.
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) {
        return std::nullopt;
    }
    return static_cast<float>(value);
}

// A member of its JSON type, else the fallback: a payload of another shape must not throw.
std::string StringOf(const json& body, const char* key) {
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}
std::optional<std::int32_t> IntOf(const json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    // An unsigned value is capped at INT32_MAX before it is read as signed, and a signed one is
    // clamped to the int32 range, so 5000000000 gives 2147483647.
    const std::int64_t value =
        it->is_number_unsigned() ? static_cast<std::int64_t>(
                                       std::min<std::uint64_t>(it->get<std::uint64_t>(), INT32_MAX))
                                 : it->get<std::int64_t>();
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}
// An error code read as a number: only a whole number a unit can send is one.
std::optional<std::int32_t> CodeOf(const std::optional<float>& value) {
    // The bounds are the int32 range as floats. 2147483648.0f itself is outside, so the cast that
    // follows stays in range.
    if (!value || *value < -2147483648.0f || *value >= 2147483648.0f) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*value);
}

std::string Text(const std::optional<float>& value) {
    return value ? FormatReading(*value) : std::string();
}

// Station and Age have no overview column. Cell, CellOutOfLimits and PlantColumnHeader handle
// those two before calling this, so the Address fallback is not reached for them through these
// callers.
OverviewColumn OverviewOf(PlantColumn column) {
    switch (column) {
    case PlantColumn::State:
        return OverviewColumn::State;
    case PlantColumn::Unit:
        return OverviewColumn::Unit;
    case PlantColumn::Error:
        return OverviewColumn::Error;
    case PlantColumn::InputVoltage:
        return OverviewColumn::InputVoltage;
    case PlantColumn::ChannelA:
        return OverviewColumn::ChannelA;
    case PlantColumn::ChannelB:
        return OverviewColumn::ChannelB;
    case PlantColumn::ChannelC:
        return OverviewColumn::ChannelC;
    case PlantColumn::ChannelD:
        return OverviewColumn::ChannelD;
    case PlantColumn::Mode:
        return OverviewColumn::Mode;
    case PlantColumn::Station:
    case PlantColumn::Age:
        break;
    }
    return OverviewColumn::Address;
}

} // namespace

std::string PlantColumnHeader(PlantColumn column) {
    switch (column) {
    case PlantColumn::Station:
        return "Station";
    case PlantColumn::Age:
        return "Last reading";
    default:
        break;
    }
    return OverviewColumnHeader(OverviewOf(column), {});
}

std::string ReadingAgeText(std::optional<std::int64_t> lastReading, std::int64_t now) {
    if (!lastReading) {
        return "-";
    }
    // A negative age, from a clock that went back, shows as 0 s. Ages under 2 minutes are shown in
    // seconds, under 2 hours in whole minutes, and otherwise in whole hours: 90 s gives "90 s",
    // 150 s gives "2 min" and 7300 s gives "2 h".
    const std::int64_t seconds = std::max<std::int64_t>(0, (now - *lastReading) / 1000);
    if (seconds < 120) {
        return std::to_string(seconds) + " s";
    }
    if (seconds < 2 * 3600) {
        return std::to_string(seconds / 60) + " min";
    }
    return std::to_string(seconds / 3600) + " h";
}

std::string PlantRow::Cell(PlantColumn column, std::int64_t now) const {
    switch (column) {
    case PlantColumn::Station:
        // No online or offline suffix is shown until the station's status has been seen.
        return Station + (!StationOnline ? "" : *StationOnline ? " (online)" : " (offline)");
    case PlantColumn::State:
        return StateText;
    case PlantColumn::Age:
        return ReadingAgeText(LastReading, now) + (Stale ? " (stale)" : "");
    default:
        break;
    }
    return Overview.Cell(OverviewOf(column));
}

bool PlantRow::CellOutOfLimits(PlantColumn column) const {
    if (column == PlantColumn::Station || column == PlantColumn::Age) {
        return false;
    }
    return Overview.CellOutOfLimits(OverviewOf(column));
}

PlantModel::PlantModel(PlantSettings settings, UtcClock clock)
    : m_settings(std::move(settings)), m_clock(std::move(clock)) {}

// Apply takes the first three of these. A command result reaching it has four levels and is
// refused as not a topic of the plant.
std::vector<std::string> PlantModel::Filters() {
    return {"lumatrel/+/status", "lumatrel/+/+/state", "lumatrel/+/+/readings",
            "lumatrel/+/+/cmd/result"};
}

namespace {

std::vector<PlantRow>::const_iterator Place(const std::vector<PlantRow>& rows,
                                            std::string_view station, std::string_view unit) {
    // Rows stay sorted by the (station, unit) pair, so lower_bound finds either the row or the
    // place where a new one goes.
    return std::lower_bound(rows.begin(), rows.end(), std::pair{station, unit},
                            [](const PlantRow& row, const auto& key) {
                                return std::pair<std::string_view, std::string_view>(
                                           row.Station, row.Unit) < key;
                            });
}

} // namespace

int PlantModel::Find(std::string_view station, std::string_view unit) const {
    const auto it = Place(m_rows, station, unit);
    // lower_bound gives the first row not before the key, and that is the row only when both names
    // match.
    if (it == m_rows.end() || it->Station != station || it->Unit != unit) {
        return -1;
    }
    return static_cast<int>(it - m_rows.begin());
}

std::size_t PlantModel::RowFor(const std::string& station, const std::string& unit) {
    const auto at = Place(m_rows, station, unit);
    if (at != m_rows.end() && at->Station == station && at->Unit == unit) {
        return static_cast<std::size_t>(at - m_rows.begin());
    }
    const auto index = static_cast<std::size_t>(at - m_rows.begin());
    PlantRow row;
    row.Station = station;
    row.Unit = unit;
    row.Overview.Unit = unit;
    // Until a reading arrives, FirstSeen takes the place of the last reading when staleness is
    // judged.
    row.FirstSeen = m_clock();
    row.History = std::make_shared<ReadingHistory>(m_clock, m_settings.History);
    // A status that arrived before this unit's first message is applied to the new row.
    if (const auto status = m_stations.find(station); status != m_stations.end()) {
        row.StationOnline = status->second;
    }
    m_rows.insert(at, std::move(row));
    // m_changed runs parallel to m_rows, so the flag is inserted at the same index. The indices of
    // later rows shift by one, which m_added tells the caller.
    m_changed.insert(m_changed.begin() + static_cast<std::ptrdiff_t>(index), true);
    m_added = true;
    return index;
}

void PlantModel::MarkChanged(std::size_t row) {
    // An index past the flags is ignored.
    if (row < m_changed.size()) {
        m_changed[row] = true;
    }
}

bool PlantModel::Apply(std::string_view topic, std::string_view payload, std::string* error) {
    std::string reason;
    const std::vector<std::string_view> levels = Levels(topic);
    bool ok = false;
    if (levels.size() == 2 && levels[1] == "status") {
        ok = ApplyStatus(std::string(levels[0]), payload, reason);
    } else if (levels.size() == 3 && (levels[2] == "state" || levels[2] == "readings")) {
        // With exceptions off, bad JSON gives a discarded value, which is not an object and is
        // refused below.
        const json body = json::parse(payload.begin(), payload.end(), nullptr, false);
        const bool state = levels[2] == "state";
        if (!body.is_object()) {
            reason = std::string(topic) + ": not a JSON object";
        } else if (state && !(body.contains("connection") && body["connection"].is_string())) {
            reason = std::string(topic) + ": no connection";
        } else {
            const std::size_t row = RowFor(std::string(levels[0]), std::string(levels[1]));
            if (state) {
                ApplyState(row, body);
            } else {
                ApplyReadings(row, body);
            }
            ok = true;
        }
    } else {
        reason = std::string(topic) + ": not a topic of the plant";
    }
    // error is left untouched on success.
    if (!ok && error != nullptr) {
        *error = reason;
    }
    return ok;
}

bool PlantModel::ApplyStatus(const std::string& station, std::string_view payload,
                             std::string& error) {
    // Only an exact match counts: "Online", or the word with a trailing newline, is refused.
    if (payload != "online" && payload != "offline") {
        error = "lumatrel/" + station + "/status: neither online nor offline";
        return false;
    }
    const bool online = payload == "online";
    // The status is kept per station, so rows created later start with it.
    m_stations[station] = online;
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        PlantRow& row = m_rows[r];
        // An unset optional never equals a bool, so the first status for a station marks each of
        // its rows.
        if (row.Station == station && row.StationOnline != online) {
            row.StationOnline = online;
            Mark(row);
            MarkChanged(r);
        }
    }
    return true;
}

void PlantModel::ApplyState(std::size_t index, const json& body) {
    PlantRow& row = m_rows[index];
    row.Connection = StringOf(body, "connection");
    // A member that is missing or of another type falls back to empty text, none or 0, so a
    // partial state clears what it does not carry.
    row.Attempt = IntOf(body, "attempt").value_or(0);
    const auto commands = body.find("commands");
    row.CommandsAllowed = commands != body.end() && commands->is_boolean() && commands->get<bool>();
    row.Overview.Mode = StringOf(body, "mode_text");
    row.Overview.Interface = StringOf(body, "interface");
    row.Overview.Address = StringOf(body, "address");
    row.StateErrorCode = IntOf(body, "error_code");
    row.StateErrorText = StringOf(body, "error_text");
    const auto channels = body.find("channels");
    for (std::size_t c = 0; c < 4; ++c) {
        OverviewChannel& channel = row.Overview.Channels[c];
        const json* entry = nullptr;
        // A channel absent from the array, or not an object, is reset to its defaults with its
        // switch state unknown.
        if (channels != body.end() && channels->is_array() && c < channels->size() &&
            (*channels)[c].is_object()) {
            entry = &(*channels)[c];
        }
        if (entry == nullptr) {
            channel = OverviewChannel{};
            channel.OnKnown = false;
            continue;
        }
        const std::optional<float> set = NumberOf(*entry, "set_mA");
        // A set current that is not given shows as "-", and an actual current that is not given
        // shows as empty text.
        channel.SetCurrent = set ? FormatReading(*set) : std::string("-");
        channel.ActualCurrent = Text(NumberOf(*entry, "actual_mA"));
        const auto on = entry->find("on");
        channel.OnKnown = on != entry->end() && on->is_boolean();
        channel.On = channel.OnKnown && on->get<bool>();
        const auto tessel = entry->find("tessel_serial");
        // A channel counts as having a module when it reports a non-empty tessel serial.
        channel.HasModule =
            tessel != entry->end() && tessel->is_string() && !tessel->get<std::string>().empty();
    }
    Judge(row);
    MarkChanged(index);
}

void PlantModel::ApplyReadings(std::size_t index, const json& body) {
    PlantRow& row = m_rows[index];
    // Each polled quantity is overwritten, and one missing from the body becomes none, so an older
    // value does not outlive a poll that lacks it.
    for (int q = 0; q < kQuantityCount; ++q) {
        const auto quantity = static_cast<Quantity>(q);
        if (IsPolled(GroupOf(quantity))) {
            row.Latest[static_cast<std::size_t>(q)] = NumberOf(body, QuantityColumnName(quantity));
        }
    }
    // Temperatures and voltages each go to the history as one group reading with NaN in unread
    // slots. A group is skipped when the poll read none of it.
    for (const ReadingGroup group : {ReadingGroup::Temperatures, ReadingGroup::Voltages}) {
        GroupReading reading;
        reading.Group = group;
        reading.Values.fill(std::numeric_limits<float>::quiet_NaN());
        bool any = false;
        for (int slot = 0; slot < GroupWidth(group); ++slot) {
            const std::optional<float>& value =
                row.Latest[static_cast<std::size_t>(QuantityAt(group, slot))];
            if (value) {
                reading.Values[static_cast<std::size_t>(slot)] = *value;
                any = true;
            }
        }
        if (any) {
            row.History->Record(reading);
        }
    }
    // The error code is recorded only when it is a number in the int32 range.
    if (const std::optional<std::int32_t> code =
            CodeOf(row.Latest[static_cast<std::size_t>(Quantity::ErrorCode)])) {
        row.History->Record(ErrorCodeReading(*code));
    }
    // LastReading is the local clock at arrival, not the time in the payload.
    row.LastReading = m_clock();
    Judge(row);
    MarkChanged(index);
}

void PlantModel::Judge(PlantRow& row) {
    OverviewRow& overview = row.Overview;
    auto latest = [&row](Quantity quantity) {
        return row.Latest[static_cast<std::size_t>(quantity)];
    };

    // A code from the latest readings overrides the one in the state message.
    std::optional<std::int32_t> code = row.StateErrorCode;
    if (const std::optional<std::int32_t> read = CodeOf(latest(Quantity::ErrorCode))) {
        code = read;
    }
    row.Code = code;
    overview.ErrorCode = code ? std::to_string(*code) : std::string();
    // With a code, the text comes from StatusCodeText; without one, the state's error text is
    // used.
    overview.ErrorText = code ? StatusCodeText(*code) : row.StateErrorText;

    row.TemperatureOutOfLimits = FillLimitedReadings(latest, m_settings.Limits, overview);
    Mark(row);
}

void PlantModel::Mark(PlantRow& row) {
    const std::int64_t now = m_clock();
    OverviewRow& overview = row.Overview;
    const std::optional<std::int32_t>& code = row.Code;
    // Only a station known to be offline counts as down; an unknown status does not.
    const bool stationDown = row.StationOnline && !*row.StationOnline;
    // A row with no state message yet counts as connected once readings have come in.
    const bool connected =
        row.Connection == "connected" || (row.Connection.empty() && row.LastReading);
    overview.Connected = connected && !stationDown;
    // A row is stale when it is shown connected and its last reading, or first sighting, is older
    // than StaleMs. With StaleMs 10000, a reading 12000 ms ago is stale.
    row.Stale =
        overview.Connected && now - row.LastReading.value_or(row.FirstSeen) > m_settings.StaleMs;
    // The order of the branches sets the priority: station offline, then not connected, then a
    // nonzero error code, then limits, then silence.
    if (stationDown) {
        overview.State = OverviewState::Lost;
        row.StateText = "station offline";
    } else if (!connected) {
        overview.State = row.Connection == "lost" || row.Connection == "reconnecting"
                             ? OverviewState::Lost
                             : OverviewState::NotConnected;
        row.StateText = row.Connection.empty() ? std::string("no state yet") : row.Connection;
        // This gives text such as "reconnecting, try 3". A stopped unit shows no try count.
        if (row.Attempt > 0 && row.Connection != "stopped") {
            row.StateText += ", try " + std::to_string(row.Attempt);
        }
    } else if (code && *code != 0) {
        overview.State = OverviewState::Error;
    } else if (row.TemperatureOutOfLimits || overview.InputVoltageOutOfLimits) {
        overview.State = OverviewState::OutOfLimits;
    } else if (row.Stale) {
        overview.State = OverviewState::Silent;
    } else {
        overview.State = OverviewState::Ok;
    }
    // Only a row shown connected takes the state's name as its text, so the texts set for a
    // station that is down or a unit that is not connected stay.
    if (overview.Connected) {
        row.StateText = OverviewStateText(overview.State);
    }
}

void PlantModel::Tick() {
    // Time alone can start or end staleness, so only rows whose staleness or state changed are
    // flagged.
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        PlantRow& row = m_rows[r];
        const bool stale = row.Stale;
        const OverviewState state = row.Overview.State;
        Mark(row);
        if (row.Stale != stale || row.Overview.State != state) {
            MarkChanged(r);
        }
    }
}

void PlantModel::SetLimits(const OverviewLimits& limits) {
    m_settings.Limits = limits;
    // Every row is judged again with the new limits and flagged, whether or not it changed.
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        Judge(m_rows[r]);
        MarkChanged(r);
    }
}

PlantModel::Changes PlantModel::TakeChanges() {
    Changes changes;
    // The flagged indices are those at the time of this call. RowsAdded tells the caller that rows
    // were inserted since the last call, so earlier indices may have moved.
    changes.RowsAdded = m_added;
    m_added = false;
    for (std::size_t r = 0; r < m_changed.size(); ++r) {
        if (m_changed[r]) {
            changes.Rows.push_back(r);
            m_changed[r] = false;
        }
    }
    return changes;
}
