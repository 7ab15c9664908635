/*
 * Builds overview rows from a rig whose one unit is driven by a simulator, and checks each row's
 * state and marked cells, the text of its cells, the module view and the channel headers.
 * OverviewRig adds the limits that BuildOverview weighs readings against. Tick moves the rig's
 * clock on by 3000 ms and then fires timers 1, 2 and 3 of page 0, so the unit is polled at the new
 * time. Rows judges freshness against that same clock, so a test makes a unit silent only by
 * moving the clock without firing the timers.
 */
#include "protocol/StatusCodes.h"
#include "support/LostLink.h"
#include "support/SystemRig.h"
#include "system/UnitOverview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

struct OverviewRig : SystemRig {
    // The dynamic_cast to a reference throws std::bad_cast if the page's timers are not
    // FakeTimers.
    FakeTimers& TimersOf(int i) { return dynamic_cast<FakeTimers&>(Page(i).Timers()); }
    void Tick() {
        // The clock moves before the timers fire, so the readings they bring are stamped with the
        // new time.
        fs.UtcNow += 3000;
        for (int id : {1, 2, 3}) {
            TimersOf(0).Fire(id);
        }
    }
    // The rig's own clock is passed as "now", so a row's age is measured only against time the
    // test has moved.
    std::vector<OverviewRow> Rows() const { return BuildOverview(system, limits, fs.UtcNow); }
    OverviewLimits limits;
};

} // namespace

TEST(UnitOverview, EachRowIsMarkedByTheWorstThatIsTrueOfItsUnit) {
    struct Row {
        const char* name;
        std::function<void(OverviewRig&)> act;
        OverviewState expected;
        std::vector<OverviewColumn> marked;
    };
    // The sim's channels all stand at 25 °C: a band that one leaves, all leave.
    const std::vector<OverviewColumn> kChannels = {
        OverviewColumn::ChannelA, OverviewColumn::ChannelB, OverviewColumn::ChannelC,
        OverviewColumn::ChannelD};
    // A connect followed by one Tick, so the row shows what one round of timer firings brought in.
    auto connected = [](OverviewRig& r) {
        r.Connect(0, 0);
        r.Tick();
    };
    const std::vector<Row> rows = {
        {"never connected", [](OverviewRig&) {}, OverviewState::NotConnected, {}},
        {"connected, nothing to tell", connected, OverviewState::Ok, {}},
        {"an error code",
         [&](OverviewRig& r) {
             // The error code is set on the simulator before the connect, so the first polls
             // already read it.
             r.sims[0].SetErrorCode(9);
             connected(r);
         },
         OverviewState::Error,
         {}},
        {"a controller above the temperature band",
         [&](OverviewRig& r) {
             // Limits are only read when Rows is built, and 20 lies below the simulator's 25 °C,
             // so all four channel columns are marked.
             r.limits.TemperatureHigh = 20;
             connected(r);
         },
         OverviewState::OutOfLimits, kChannels},
        {"the input voltage below its band",
         [&](OverviewRig& r) {
             // The simulator's input voltage reads 24000, just under this lower bound of 24000.5,
             // so only that column is marked.
             r.limits.InputVoltageLow = 24000.5;
             connected(r);
         },
         OverviewState::OutOfLimits,
         {OverviewColumn::InputVoltage}},
        {"a free channel's Tessel reading of 0 is no temperature",
         [&](OverviewRig& r) {
             // With a lower bound of 5, a Tessel reading of 0 taken as a temperature would be
             // marked; an Ok row with no marks shows it is skipped.
             r.sims[0].SetLayout({1, 1, 1, 0});
             r.limits.TemperatureLow = 5;
             connected(r);
         },
         OverviewState::Ok,
         {}},
        {"monitored readings stopped coming",
         [&](OverviewRig& r) {
             connected(r);
             // No timer fires after the clock moves 10000 ms, so the last readings are that old
             // when the row is built.
             r.fs.UtcNow += 10000;
         },
         OverviewState::Silent,
         {}},
        {"an error outweighs the limits",
         [&](OverviewRig& r) {
             // Both an error and a band are broken: the state is Error, yet the channel cells are
             // still marked.
             r.sims[0].SetErrorCode(9);
             r.limits.TemperatureHigh = 20;
             connected(r);
         },
         OverviewState::Error, kChannels},
        {"the link was lost",
         [&](OverviewRig& r) {
             connected(r);
             // After the replies are broken, the next poll fails and the row turns Lost.
             BreakReplies(r.sims[0]);
             r.Tick();
         },
         OverviewState::Lost,
         {}},
        {"disconnected by the operator",
         [&](OverviewRig& r) {
             connected(r);
             // A disconnect that the operator asked for reads as NotConnected, not as Lost.
             r.Page(0).DisconnectSelected();
         },
         OverviewState::NotConnected,
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh rig for each row, so no limits, faults or link carry over from the row before.
        OverviewRig rig;
        row.act(rig);
        const std::vector<OverviewRow> overview = rig.Rows();
        // Even a unit that never connected has its one row.
        ASSERT_EQ(overview.size(), 1u);
        const OverviewRow& unit = overview[0];
        EXPECT_EQ(unit.State, row.expected);
        EXPECT_EQ(unit.Cell(OverviewColumn::State), OverviewStateText(row.expected));
        // Every column is checked, not only the listed ones: a cell is marked exactly when it is
        // listed, and its flag and its "! " text must agree.
        for (int c = 0; c < kOverviewColumns; ++c) {
            const auto column = static_cast<OverviewColumn>(c);
            const bool marked =
                std::find(row.marked.begin(), row.marked.end(), column) != row.marked.end();
            EXPECT_EQ(unit.CellOutOfLimits(column), marked) << OverviewColumnTitle(column);
            EXPECT_EQ(unit.Cell(column).find("! ") != std::string::npos, marked)
                << unit.Cell(column);
        }
    }
}

TEST(UnitOverview, ARowHoldsWhatTheUnitLastSent) {
    OverviewRig rig;
    // Index 1 is channel B; the channel is copied, changed and set back on the simulator.
    SimChannel b = rig.sims[0].Channel(1);
    b.Current = 900;
    b.On = true;
    rig.sims[0].SetChannel(1, b);
    rig.Connect(0, 0);
    rig.Tick();
    const OverviewRow row = rig.Rows().at(0);
    const CLumatrelDlg& page = rig.Page(0);
    EXPECT_EQ(row.Tab, 0);
    EXPECT_TRUE(row.Connected);
    EXPECT_EQ(row.Unit, "TCP:10001 TesselSerNr:0201 0202 0203 0204");
    EXPECT_EQ(row.Cell(OverviewColumn::Interface), "TCP");
    EXPECT_EQ(row.Cell(OverviewColumn::Address),
              "127.0.0.1:" + std::to_string(rig.servers[0]->Port()));
    EXPECT_EQ(row.Cell(OverviewColumn::Mode), page.OperatingModeText);
    EXPECT_EQ(row.Cell(OverviewColumn::Error), StatusCodeText(0));
    EXPECT_EQ(row.Cell(OverviewColumn::InputVoltage), "24000");
    // Channel B is lit, but no query tells a page so: its switch is unknown until set.
    EXPECT_EQ(row.Cell(OverviewColumn::ChannelB),
              std::string("? 900 / 900 mA\n") + page.TemperatureText[1] + " / " +
                  page.TesselTemperatureText[1] + " °C  " + page.VoltageText[1] + " mV");
}

// In the module view one unit fills four pages, yet it still gets a single row that points at the
// first of them.
TEST(UnitOverview, BehindTheModuleViewARowStandsForItsUnitAndSelectsItsFirstModule) {
    OverviewRig rig;
    rig.Connect(0, 0);
    rig.Tick();
    rig.system.ShowModuleView();
    ASSERT_EQ(rig.system.UnitCount, 4);
    const std::vector<OverviewRow> rows = rig.Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Unit, "TCP:10001");
    EXPECT_EQ(rows[0].Tab, 0);
    EXPECT_EQ(rows[0].State, OverviewState::Ok);
    // The module pages poll; their readings keep the unit's row fresh.
    rig.fs.UtcNow += 20000;
    for (int k = 0; k < 4; ++k) {
        for (int id : {1, 2, 3}) {
            rig.TimersOf(k).Fire(id);
        }
    }
    EXPECT_EQ(rig.Rows()[0].State, OverviewState::Ok);
    // From page 3, selecting the row moves back to the unit's first page; a row whose Tab is -1
    // selects nothing and returns false.
    rig.system.TabCtrl.SelectPage(3);
    EXPECT_TRUE(SelectOverviewRow(rig.system, rows[0]));
    EXPECT_EQ(rig.system.TabCtrl.GetCurSel(), 0);
    OverviewRow none = rows[0];
    none.Tab = -1;
    EXPECT_FALSE(SelectOverviewRow(rig.system, none));
}

// A channel column's header names the channel as the pages do, and says what its cells hold.
TEST(UnitOverview, AChannelsHeaderNamesItAsThePagesDoAndExplainsTheCell) {
    struct Row {
        const char* name;
        std::vector<std::string> names; // channel B's name in each row
        const char* first;              // the header's first line
    };
    const std::vector<Row> rows = {
        {"NoRowsYet", {}, "Channel B (X9)"},
        {"BeforeAnyUnitReportedItsModules", {"", ""}, "Channel B (X9)"},
        {"OneName", {"Tessel 2"}, "B (Tessel 2)"},
        {"TheSameNameInEveryRow", {"Tessel 2", "", "Tessel 2"}, "B (Tessel 2)"},
        {"NamesThatDiffer", {"Tessel 2", "Tessel1"}, "B (Tessel 2, Tessel1)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Default rows in which only channel B's name is set. The cases show the rules: with no
        // names the header falls back to "Channel B (X9)", empty names are skipped, a repeated
        // name appears once, and names that differ are joined by ", " in the order the rows give
        // them.
        std::vector<OverviewRow> overview(row.names.size());
        for (std::size_t i = 0; i < row.names.size(); ++i) {
            overview[i].Channels[1].Name = row.names[i];
        }
        EXPECT_EQ(OverviewColumnHeader(OverviewColumn::ChannelB, overview),
                  std::string(row.first) +
                      "\nswitch set / actual mA\ncontroller / Tessel °C  LED mV");
    }
    // A column that is not a channel keeps its plain title, even with no rows.
    EXPECT_EQ(OverviewColumnHeader(OverviewColumn::Unit, {}), "Unit");
}

TEST(UnitOverview, ShowsTheErrorCodeAsTheUnitSentIt) {
    struct Row {
        const char* name;
        int code;
        const char* shown;
    };
    // A float holds every whole number up to 2^24 and rounds beyond it.
    const Row rows[] = {
        {"a small code", 9, "9"},
        {"the last code a float holds", 16777216, "16777216"},
        {"the first code a float rounds", 16777217, "16777217"},
        {"the largest code", 2147483647, "2147483647"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OverviewRig rig;
        rig.sims[0].SetErrorCode(row.code);
        rig.Connect(0, 0);
        rig.Tick();
        const std::vector<OverviewRow> overview = rig.Rows();
        ASSERT_EQ(overview.size(), 1u);
        EXPECT_EQ(overview[0].ErrorCode, row.shown);
        // The text is looked up from the same code, so it must match for codes beyond a float's
        // reach as well.
        EXPECT_EQ(overview[0].ErrorText, StatusCodeText(row.code));
    }
}
