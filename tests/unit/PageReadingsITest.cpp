#include "SimTcpServer.h"
#include "SimUnit.h"
#include "support/LostLink.h"
#include "support/SystemRig.h"
#include "system/UnitTrends.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// A connected unit page whose monitoring timers fire when a test says so, its history's clock
// moved by the test.
struct ReadingsRig : SystemRig {
    ReadingsRig() {
        SimChannel a = sims[0].Channel(0);
        a.ControllerTemp = 31;
        a.TesselTemp = 29;
        a.Current = 650;
        a.On = true;
        sims[0].SetChannel(0, a);
        Connect(0, 0);
    }
    CLumatrelDlg& Unit() { return Page(0); }
    FakeTimers& Timers() { return dynamic_cast<FakeTimers&>(Unit().Timers()); }
    // One monitoring tick of each running timer, 3 s after the last.
    void Tick() {
        fs.UtcNow += 3000;
        for (int id : {1, 2, 3}) {
            Timers().Fire(id);
        }
    }
    std::optional<float> Latest(Quantity q) const {
        const auto value = system.Units[0]->History->Latest(q);
        return value ? std::optional<float>(value->Max) : std::nullopt;
    }
    std::optional<float> At(Quantity q, std::int64_t time) const {
        const auto value = system.Units[0]->History->ValueAt(q, time);
        return value ? std::optional<float>(value->Max) : std::nullopt;
    }
};

} // namespace

// Each way a reading reaches the page puts the value the unit sent into the history, stamped
// with the clock.
TEST(PageReadings, EveryInterpretedReadingIsRecordedWithItsTime) {
    struct Row {
        const char* name;
        std::function<void(ReadingsRig&)> act;
        Quantity quantity;
        float expected;
    };
    const std::vector<Row> rows = {
        {"temperature tick", [](ReadingsRig& r) { r.Timers().Fire(1); },
         Quantity::TesselTemperatureA, 0},
        {"voltage tick", [](ReadingsRig& r) { r.Timers().Fire(2); }, Quantity::InputVoltage, 24000},
        {"error tick",
         [](ReadingsRig& r) {
             r.sims[0].SetErrorCode(5);
             r.Timers().Fire(3);
         },
         Quantity::ErrorCode, 5},
        {"typed TE",
         [](ReadingsRig& r) {
             std::string reply;
             r.Unit().ExchangeCommand("TE", reply, 0);
         },
         Quantity::ControllerTemperatureA, 0},
        {"typed ER",
         [](ReadingsRig& r) {
             r.sims[0].SetErrorCode(7);
             std::string reply;
             r.Unit().ExchangeCommand("ER", reply, 0);
         },
         Quantity::ErrorCode, 7},
        {"IY read-back", [](ReadingsRig& r) { r.Unit().ReadUnitCurrents(); },
         Quantity::ActualCurrentA, 650},
        {"IY read-back set-point", [](ReadingsRig& r) { r.Unit().ReadUnitCurrents(); },
         Quantity::SetCurrentA, 650},
        {"current set",
         [](ReadingsRig& r) {
             std::string reply;
             r.Unit().ExchangeCommand("IY F 900", reply, 0);
         },
         Quantity::SetCurrentB, 900},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ReadingsRig rig;
        rig.fs.UtcNow += 60000;
        const std::int64_t when = rig.fs.UtcNow;
        row.act(rig);
        const auto value = rig.Unit().History->Latest(row.quantity);
        ASSERT_TRUE(value.has_value());
        // Temperatures climb with every "TE" the unit answers: compare with what the page shows.
        float expected = row.expected;
        if (row.quantity == Quantity::ControllerTemperatureA) {
            expected = std::stof(rig.Unit().TemperatureText[0]);
        } else if (row.quantity == Quantity::TesselTemperatureA) {
            expected = std::stof(rig.Unit().TesselTemperatureText[0]);
            EXPECT_GT(expected, 0);
        }
        EXPECT_EQ(value->Max, expected);
        EXPECT_EQ(value->First, when);
    }
}

TEST(PageReadings, TheMonitoringTicksBuildATrackAndALostLinkLeavesAGap) {
    ReadingsRig rig;
    rig.Tick();
    const std::int64_t before = rig.fs.UtcNow;
    rig.Tick();
    ASSERT_TRUE(rig.At(Quantity::InputVoltage, before + 1000));
    EXPECT_EQ(*rig.At(Quantity::InputVoltage, before + 1000), 24000);

    BreakReplies(rig.sims[0]);
    rig.fs.UtcNow += 3000;
    rig.Timers().Fire(1);
    ASSERT_EQ(rig.Unit().Link, nullptr);
    EXPECT_TRUE(rig.Unit().LinkLost);
    // The last voltage stays where it was read, but nothing is known after the loss.
    EXPECT_TRUE(rig.At(Quantity::InputVoltage, before + 3000));
    EXPECT_FALSE(rig.At(Quantity::InputVoltage, rig.fs.UtcNow + 1));
    EXPECT_FALSE(rig.Latest(Quantity::InputVoltage));
    EXPECT_FALSE(rig.Latest(Quantity::ErrorCode));

    // Connecting again clears the mark, and the track goes on after the gap.
    rig.sims[0].SetFaults(SimFaults{});
    rig.fs.UtcNow += 30000;
    rig.Connect(0, 0);
    EXPECT_FALSE(rig.Unit().LinkLost);
    rig.Tick();
    EXPECT_TRUE(rig.Latest(Quantity::InputVoltage));
}

TEST(PageReadings, SwitchingAMonitorOffOrDisconnectingEndsItsTrack) {
    ReadingsRig rig;
    rig.Tick();
    rig.fs.UtcNow += 1000;
    rig.Unit().ToggleMonitorVoltage();
    EXPECT_FALSE(rig.Latest(Quantity::InputVoltage));
    EXPECT_TRUE(rig.Latest(Quantity::ControllerTemperatureA));
    EXPECT_TRUE(rig.Latest(Quantity::ErrorCode));

    rig.fs.UtcNow += 1000;
    rig.system.TabCtrl.SelectPage(0);
    rig.Unit().DisconnectSelected();
    EXPECT_FALSE(rig.Unit().LinkLost);
    EXPECT_FALSE(rig.Latest(Quantity::ControllerTemperatureA));
    EXPECT_FALSE(rig.Latest(Quantity::ErrorCode));
}

// In the module view the module pages on one link poll it each; the unit keeps one history,
// with one reading a tick, and it survives the return to the unit view.
TEST(PageReadings, ModulePagesShareTheirUnitsHistoryWithOneReadingATick) {
    ReadingsRig rig;
    rig.Tick();
    CLumatrelDlg& unit = rig.Unit();
    const std::shared_ptr<ReadingHistory> history = unit.History;
    rig.system.ShowModuleView();
    ASSERT_EQ(rig.system.UnitCount, 4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(rig.Page(k).History, history) << k;
    }
    int temperatureEntries = 0;
    history->ForEachEntry([&](const HistoryEntry& e) {
        temperatureEntries += e.Group == ReadingGroup::Temperatures ? 1 : 0;
    });
    for (int tick = 0; tick < 3; ++tick) {
        rig.fs.UtcNow += 3000;
        for (int k = 0; k < 4; ++k) {
            dynamic_cast<FakeTimers&>(rig.Page(k).Timers()).Fire(1);
        }
    }
    int after = 0;
    history->ForEachEntry(
        [&](const HistoryEntry& e) { after += e.Group == ReadingGroup::Temperatures ? 1 : 0; });
    EXPECT_EQ(after - temperatureEntries, 3);

    // One module page switching its monitor off leaves the others' track unbroken.
    rig.Page(0).ToggleMonitorTemperature();
    EXPECT_TRUE(history->Latest(Quantity::ControllerTemperatureA));
    rig.fs.UtcNow += 3000;
    dynamic_cast<FakeTimers&>(rig.Page(1).Timers()).Fire(1);
    EXPECT_EQ(history->Latest(Quantity::ControllerTemperatureA)->First, rig.fs.UtcNow);

    rig.system.ShowUnitView();
    EXPECT_EQ(rig.Page(0).History, history);
    EXPECT_FALSE(history->Empty());
}

// A module channel's trends read the histories of the units that drive it, their own
// channels of the module only; a unit page's its own unit.
TEST(PageReadings, TheTrendsOfAModuleGatherItsChannelsOnEveryUnitThatDrivesIt) {
    SystemRig rig;
    rig.system.AddUnit();
    for (int s = 0; s < 2; ++s) {
        rig.sims[static_cast<std::size_t>(s)].SetLayout({1, 1, 1, 1}, 201 + 10 * s);
        SimChannel d = rig.sims[static_cast<std::size_t>(s)].Channel(3);
        d.TesselSerNr = 501;
        rig.sims[static_cast<std::size_t>(s)].SetChannel(3, d);
    }
    rig.Connect(0, 0);
    rig.Connect(1, 1);
    const TrendView unit = TrendsOf(&rig.system, rig.Page(1));
    EXPECT_EQ(unit.Title, "Trends - RKM5 10002 (TCP)");
    ASSERT_EQ(unit.Sources.size(), 1u);
    EXPECT_EQ(unit.Sources[0].History, rig.Page(1).History);

    const auto first = rig.Page(0).History;
    const auto second = rig.Page(1).History;
    rig.system.ShowModuleView();
    int moduleTab = -1;
    for (int k = 0; k < rig.system.UnitCount; ++k) {
        if (rig.Page(k).TesselGroupSerNr == 501 && rig.Page(k).HoldsMasterTessel) {
            moduleTab = k;
        }
    }
    ASSERT_GE(moduleTab, 0);
    const TrendView module = TrendsOf(&rig.system, rig.Page(moduleTab));
    EXPECT_EQ(module.Title, "Trends - Tessel 501");
    ASSERT_EQ(module.Sources.size(), 2u);
    EXPECT_EQ(module.Sources[0].History, first);
    EXPECT_EQ(module.Sources[1].History, second);
    EXPECT_EQ(module.Sources[0].Label, "10001");
    EXPECT_EQ(module.Sources[1].Label, "10002");
    for (const TrendSource& source : module.Sources) {
        EXPECT_EQ(source.Channels, (std::array<bool, 4>{false, false, false, true}));
    }
}
