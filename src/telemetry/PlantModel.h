#pragma once

#include "platform/UserProfile.h"
#include "platform/UtcClock.h"
#include "readings/ReadingHistory.h"
#include "system/UnitOverview.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The units of a whole plant as the stations' agents publish them on a broker: one row per
// unit, grouped by station, built from the retained "status" and "state" messages and the
// "readings" that come in. A window draws the rows; what each says and how it is marked is
// decided here, with the marks, colours and limits of the local overview.

struct PlantSettings {
    // A unit without a reading for longer than this is marked "no readings".
    std::int64_t StaleMs = 10000;
    OverviewLimits Limits;
    HistoryLimits History;
};

// The columns, in the order a window shows them.
enum class PlantColumn {
    Station,
    State,
    Unit,
    Error,
    InputVoltage,
    ChannelA,
    ChannelB,
    ChannelC,
    ChannelD,
    Mode,
    Age, // since the unit's last reading
};
constexpr int kPlantColumns = 11;
std::string PlantColumnHeader(PlantColumn column);

// "-" before any reading, else "4 s", "3 min", "2 h".
std::string ReadingAgeText(std::optional<std::int64_t> lastReading, std::int64_t now);

struct PlantRow {
    std::string Station;
    std::string Unit; // the unit's topic level
    // Whether the station's agent is connected ("online"); unknown before its status came.
    std::optional<bool> StationOnline;
    // The state's "connection"; "" before a state came.
    std::string Connection;
    int Attempt = 0;
    // Whether the unit's agent takes requests on its "cmd" topic.
    bool CommandsAllowed = false;
    bool Stale = false;
    // When the last reading arrived (the model's clock); none before one.
    std::optional<std::int64_t> LastReading;
    // When the row was first seen: a unit that never sent a reading goes stale from here.
    std::int64_t FirstSeen = 0;
    // Its cells and marks as the local overview has them; State decides icon and colour.
    OverviewRow Overview;
    // The first column's text: the overview state's, or why the unit is not there.
    std::string StateText;
    // The latest value of each quantity, by Quantity; none when not read.
    std::array<std::optional<float>, kQuantityCount> Latest;
    // The state's error code and text, for a unit whose readings do not hold one.
    std::optional<std::int32_t> StateErrorCode;
    std::string StateErrorText;
    // The error code shown, and whether a temperature is outside its band.
    std::optional<std::int32_t> Code;
    bool TemperatureOutOfLimits = false;
    // The readings received since the model began, for the trends.
    std::shared_ptr<ReadingHistory> History;

    std::string Cell(PlantColumn column, std::int64_t now) const;
    bool CellOutOfLimits(PlantColumn column) const;
};

class PlantModel {
public:
    explicit PlantModel(PlantSettings settings = {}, UtcClock clock = SystemUtcMilliseconds);

    // What a subscriber takes: every station's status, every unit's state and readings, and
    // the answers to command requests.
    static std::vector<std::string> Filters();

    // Takes one message of the plant. False, with the reason in error when given, when the
    // topic is none of the plant's or its payload cannot be read; nothing changes then.
    bool Apply(std::string_view topic, std::string_view payload, std::string* error = nullptr);
    // Judges every row's staleness at the clock's now.
    void Tick();
    void SetLimits(const OverviewLimits& limits);

    // Sorted by station, then unit.
    const std::vector<PlantRow>& Rows() const { return m_rows; }
    // The row of a unit; -1 when there is none.
    int Find(std::string_view station, std::string_view unit) const;

    // What changed since the last call: whether rows were added (which moves the rows after
    // them), and the rows whose cells or marks changed, in order.
    struct Changes {
        bool RowsAdded = false;
        std::vector<std::size_t> Rows;
    };
    Changes TakeChanges();

    std::int64_t Now() const { return m_clock(); }
    const PlantSettings& Settings() const { return m_settings; }

private:
    std::size_t RowFor(const std::string& station, const std::string& unit);
    void ApplyState(std::size_t row, const nlohmann::json& body);
    void ApplyReadings(std::size_t row, const nlohmann::json& body);
    bool ApplyStatus(const std::string& station, std::string_view payload, std::string& error);
    // The row's cells from what it holds, then its marks.
    void Judge(PlantRow& row);
    // Its state, staleness and first column only.
    void Mark(PlantRow& row);
    void MarkChanged(std::size_t row);

    PlantSettings m_settings;
    UtcClock m_clock;
    std::vector<PlantRow> m_rows;
    std::map<std::string, bool, std::less<>> m_stations;
    std::vector<bool> m_changed;
    bool m_added = false;
};
