// The waits of a unit page and of the system window's actions over all units, reported to
// the wait hook: who they are on, what they wait for, and what a stop does.
#include "SimTcpServer.h"
#include "SimUnit.h"
#include "platform/Format.h"
#include "support/Fakes.h"
#include "support/ScriptedWaits.h"
#include "system/CDlgGlobalCurrent.h"
#include "system/CTabDlg.h"
#include "unit/CLumatrelDlg.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// A simulated identity with only its serial number set; every other field keeps its default.
SimIdentity Identity(const char* serial) {
    SimIdentity identity;
    identity.SerialNumber = serial;
    return identity;
}

// A system window with two unit pages, each pointed at a simulated unit of its own on
// loopback TCP, its waits reported to a scripted operator.
struct TwoUnitSystem {
    // Gives the second simulated unit four channels of one module each. The TCP settings are made
    // after AddUnit, so that both pages, Units[0] and Units[1], exist. Each page is pointed at its
    // own server's loopback port.
    TwoUnitSystem() {
        sims[1].SetLayout({1, 1, 1, 1}, 301);
        system.OnInitDialog();
        system.AddUnit();
        for (int i = 0; i < 2; ++i) {
            CLumatrelDlg& page = Page(i);
            page.SelectedIf = "TCP";
            page.IpAdr = "127.0.0.1";
            page.IpPort = servers[static_cast<std::size_t>(i)]->Port();
        }
    }

    CLumatrelDlg& Page(int i) { return *system.Units[static_cast<std::size_t>(i)]; }
    // Selects the tab before connecting that page. The ASSERT leaves only this helper, not the
    // calling test. Clearing the unit's received commands makes later checks see only what the
    // test itself causes.
    void Connect(int i) {
        system.TabCtrl.SelectPage(i);
        Page(i).ConnectSelected();
        ASSERT_NE(Page(i).Link, nullptr);
        sims[static_cast<std::size_t>(i)].ClearReceivedCommands();
    }
    // The server port is never 23 in these tests, so, as the WaitWho rows show, it follows the
    // address in the expected name.
    std::string Who(int i, const std::string& name) const {
        return Format("RKM5 %s (TCP 127.0.0.1:%d)", name.c_str(),
                      servers[static_cast<std::size_t>(i)]->Port());
    }
    // Reads the unit's current faults before setting Silent, so any fault already set stays in
    // force.
    void Silence(int i) {
        SimFaults faults = sims[static_cast<std::size_t>(i)].Faults();
        faults.Silent = true;
        sims[static_cast<std::size_t>(i)].SetFaults(faults);
    }
    // Returns the last count log entries, or the whole log when it is shorter.
    Texts LogTail(int i, std::size_t count) {
        const Texts& log = Page(i).Controls.LogEntries;
        return {log.end() - static_cast<std::ptrdiff_t>(std::min(count, log.size())), log.end()};
    }

    // The order matters: servers are built from sims, and system from fs and waits, so each must
    // follow what it uses.
    ScriptedWaits waits;
    std::array<SimUnit, 2> sims = {SimUnit(Identity("10001")), SimUnit(Identity("10002"))};
    std::array<std::unique_ptr<SimTcpServer>, 2> servers = {
        std::make_unique<SimTcpServer>(sims[0]), std::make_unique<SimTcpServer>(sims[1])};
    FakeServices fs;
    CTabDlg system{WithWaits(fs.Services(), waits)};
};

class WaitingSystem : public ::testing::Test, public TwoUnitSystem {};

TEST_F(WaitingSystem, AStoppedTickEndsWithTheLostConnectionAsItsTimeLimitWould) {
    // Unit 1 is waited for until the time limit, unit 0 until the operator stops the wait.
    Connect(0);
    Connect(1);
    Silence(0);
    Silence(1);
    const std::size_t before[2] = {Page(0).Controls.LogEntries.size(),
                                   Page(1).Controls.LogEntries.size()};
    // Unit 1 ticks first with no stop scripted, so its wait runs to the time limit. The reports
    // are then cleared, so that only unit 0's report is counted below.
    Page(1).OnMonitorTimer(1);
    waits.Reports.clear();
    waits.StopWhen = [](const WaitProgress& progress) { return progress.What == "reply to TE"; };
    Page(0).OnMonitorTimer(1);

    const std::vector<WaitProgress> reports = waits.ReportsOf("reply to TE");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.front().Who, Who(0, "10001"));
    EXPECT_EQ(reports.front().LimitMs, 3000);
    EXPECT_EQ(waits.Stops, 1);
    const Texts& stopped = Page(0).Controls.LogEntries;
    const Texts& timedOut = Page(1).Controls.LogEntries;
    // The same code either way; the words say why.
    const Texts failure = {"++ IO-Error -4008 thrown: GetResponse failed with error code 11 "
                           "(stopped by the operator)",
                           "  Exception: IO-error temperature monitoring on Tcp interface"};
    // Makes sure the log grew by more than the two failure lines before slicing out those lines
    // and comparing them.
    ASSERT_GT(stopped.size(), before[0] + failure.size());
    EXPECT_EQ(Texts(stopped.begin() + static_cast<std::ptrdiff_t>(before[0]),
                    stopped.begin() + static_cast<std::ptrdiff_t>(before[0] + failure.size())),
              failure);
    ASSERT_GT(timedOut.size(), before[1]);
    EXPECT_EQ(timedOut[before[1]], "++ IO-Error -4008 thrown: GetResponse failed with error code "
                                   "11 (no reply within 3.0 s)");
    // After the first line, both logs hold the same lines. Handling a stopped wait is thus the
    // same as handling a timed-out one.
    EXPECT_EQ(Texts(stopped.begin() + static_cast<std::ptrdiff_t>(before[0]) + 1, stopped.end()),
              Texts(timedOut.begin() + static_cast<std::ptrdiff_t>(before[1]) + 1, timedOut.end()));
    // Lost connections are told in the order the units ticked: unit 1 before unit 0.
    EXPECT_EQ(fs.prompter.Messages, (Texts{"TCP connection lost RKM5 SerialNumber: 10002",
                                           "TCP connection lost RKM5 SerialNumber: 10001"}));
    EXPECT_EQ(Page(0).Link, nullptr);
    EXPECT_EQ(system.TabCtrl.Items[0].Title, "NC:10001");
}

TEST_F(WaitingSystem, ThePauseBeforeClosingIsAWaitThatAStopCutsShort) {
    Connect(0);
    fs.pause.Waits.clear();
    // The stop comes at the first report at or past 1000 ms.
    waits.StopWhen = [](const WaitProgress& progress) {
        return progress.What == "pause before closing" && progress.ElapsedMs >= 1000;
    };
    system.TabCtrl.SelectPage(0);
    Page(0).DisconnectTcp();

    const auto pauses = waits.ReportsOf("pause before closing");
    // The pause is reported every 100 ms, so the reports at 100, 200, up to 1000 make ten, and the
    // tenth stops it. Of the thirteen 100 ms pauses checked below, the other three belong to the
    // close.
    ASSERT_EQ(pauses.size(), 10u);
    EXPECT_EQ(pauses.front().Who, Who(0, "10001"));
    EXPECT_EQ(pauses.front().ElapsedMs, 100);
    EXPECT_EQ(pauses.back().LimitMs, 3000);
    // A tenth of a second at a time until the stop, then the session's own close, which runs
    // its course: "q", the drain, and its pause.
    EXPECT_EQ(fs.pause.Waits, std::vector<int>(13, 100));
    EXPECT_TRUE(servers[0]->WaitForQuits(1, 5000));
    EXPECT_EQ(sims[0].ReceivedCommands(), Texts{"LC 0"});
    EXPECT_EQ(LogTail(0, 2),
              (Texts{">> Info: Disconnect complete", "     ------------------------------"}));
    EXPECT_EQ(Page(0).Link, nullptr);
}

// Run does one operation over all units. ConnectFirst is false only for ConnectAll, whose units
// start unconnected and are therefore named by tab number.
struct AllUnitsRow {
    const char* Name;
    bool ConnectFirst;
    std::function<void(CTabDlg&, FakeServices&)> Run;
    const char* Verb;
    const char* FirstName; // how the first unit is named when its stage is told
};

const AllUnitsRow kAllUnitsRows[] = {
    {"ConnectAll", false,
     [](CTabDlg& system, FakeServices&) {
         system.ConfigLoaded = true;
         system.ConnectAll();
     },
     "Connecting", "No.1"},
    {"DisconnectAll", true, [](CTabDlg& system, FakeServices&) { system.DisconnectAll(); },
     "Disconnecting", "10001"},
    {"AllChannelsOn", true, [](CTabDlg& system, FakeServices&) { system.SwitchAllUnits(1, true); },
     "Switching on", "10001"},
    {"AllChannelsOff", true, [](CTabDlg& system, FakeServices&) { system.SwitchAllUnits(0, true); },
     "Switching off", "10001"},
    {"ListSystemInfo", true, [](CTabDlg& system, FakeServices&) { system.ListSystemInfo(); },
     "Reporting", "10001"},
    {"GlobalCurrent", true,
     [](CTabDlg& system, FakeServices& fs) {
         // Plays the operator in the current dialog: types 500, presses OK, and returns 1 when OK
         // is accepted, 2 otherwise.
         fs.dialogs.OnGlobalCurrent = [](CDlgGlobalCurrent& dialog) {
             dialog.CurrentText = "500";
             dialog.OnCurrentTyped();
             return dialog.OnOK() ? 1 : 2;
         };
         system.SetGlobalCurrent();
     },
     "Setting the current", "10001"},
};

class OperationsOverAllUnits : public ::testing::TestWithParam<AllUnitsRow> {};

// Tab 1 is selected first, yet the first stage is still unit 0. StopAfterStage=1 asks for a stop
// once the first stage ends. Exactly one stage is then told and ended, and the second unit
// receives nothing. Its session count stays at the one made by Connect, or at zero for ConnectAll,
// so no new session was opened.
TEST_P(OperationsOverAllUnits, TellEachUnitTheyComeToAndStopBetweenUnitsWhenAsked) {
    const AllUnitsRow& row = GetParam();
    TwoUnitSystem rig;
    if (row.ConnectFirst) {
        rig.Connect(0);
        rig.Connect(1);
    }
    rig.system.TabCtrl.SelectPage(1);
    rig.waits.StopAfterStage = 1;
    row.Run(rig.system, rig.fs);

    EXPECT_EQ(rig.waits.Stages,
              Texts{Format("%s 1 of 2: %s", row.Verb, rig.Who(0, row.FirstName).c_str())});
    EXPECT_EQ(rig.waits.StagesEnded, 1);
    // The second unit was left alone.
    EXPECT_EQ(rig.sims[1].ReceivedCommands(), Texts{});
    EXPECT_EQ(rig.servers[1]->SessionCount(), row.ConnectFirst ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Stages, OperationsOverAllUnits, ::testing::ValuesIn(kAllUnitsRows),
                         [](const auto& info) { return std::string(info.param.Name); });

// Stopping after the first unit leaves unit 1 connected. The selection returns to tab 1, which was
// selected before. Unit 1 has four channels with one module each, which gives the four keys still
// in use.
TEST_F(WaitingSystem, DisconnectAllStoppedAfterAUnitGoesBackToItsTabAndKeepsTheOthersKeys) {
    Connect(0);
    Connect(1);
    system.TabCtrl.SelectPage(1);
    waits.StopAfterStage = 1;
    system.DisconnectAll();

    EXPECT_EQ(Page(0).Link, nullptr);
    ASSERT_NE(Page(1).Link, nullptr);
    EXPECT_EQ(system.TabCtrl.GetCurSel(), 1);
    // The four modules of the unit still connected stay in the key table.
    EXPECT_EQ(system.ChannelMap.UsedCount(), 4);
}

// Without a stop, both stages run. Neither unit has reported a serial number yet, so each is named
// by its tab number.
TEST_F(WaitingSystem, ConnectAllRunsToTheEndWhenNobodyStopsIt) {
    system.ConfigLoaded = true;
    system.ConnectAll();
    EXPECT_EQ(waits.Stages, (Texts{"Connecting 1 of 2: " + Who(0, "No.1"),
                                   "Connecting 2 of 2: " + Who(1, "No.2")}));
    EXPECT_NE(Page(0).Link, nullptr);
    EXPECT_NE(Page(1).Link, nullptr);
}

struct WhoRow {
    const char* Name;
    std::function<void(CLumatrelDlg&)> Set;
    const char* Expected;
};

const WhoRow kWhoRows[] = {
    {"TcpWithTheSerialNumberTheUnitReported",
     [](CLumatrelDlg& p) {
         p.SerNrText = "30001";
         p.SerNr = "29999";
     },
     "RKM5 30001 (TCP 192.168.1.20)"},
    {"TcpWithTheConfiguredSerialNumberBeforeTheUnitReportedOne",
     [](CLumatrelDlg& p) { p.SerNr = "29999"; }, "RKM5 29999 (TCP 192.168.1.20)"},
    {"TcpWithoutSerialNumberByTheTabsUnitNumber", [](CLumatrelDlg&) {},
     "RKM5 No.2 (TCP 192.168.1.20)"},
    {"TheEmptySerialNumberOfAConfigurationCountsAsNone",
     [](CLumatrelDlg& p) { p.SerNr = CLumatrelDlg::NoSerialNumberText; },
     "RKM5 No.2 (TCP 192.168.1.20)"},
    {"TcpPortOtherThan23FollowsTheAddress", [](CLumatrelDlg& p) { p.IpPort = 2323; },
     "RKM5 No.2 (TCP 192.168.1.20:2323)"},
    {"TcpHostNameBeforeTheAddress", [](CLumatrelDlg& p) { p.HostName = "unit7.local"; },
     "RKM5 No.2 (TCP unit7.local)"},
    {"SerialByItsPort",
     [](CLumatrelDlg& p) {
         p.SelectedIf = "RS232";
         p.PortRs232 = "COM3";
     },
     "RKM5 No.2 (RS232 COM3)"},
    {"TheInterfaceOfTheConnectionBeforeTheOneSelected", [](CLumatrelDlg& p) { p.UsedIf = "RS232"; },
     "RKM5 No.2 (RS232 COM1)"},
};

class WaitWho : public ::testing::TestWithParam<WhoRow> {};

TEST_P(WaitWho, NamesTheUnitAsTheOperatorKnowsIt) {
    FakeServices fs;
    CTabDlg system{fs.Services()};
    system.OnInitDialog();
    system.AddUnit();
    // Uses the second page, so a name without a serial number reads "No.2". SelectedIf is set to
    // TCP before the row runs, so rows that choose RS232 override it.
    CLumatrelDlg& page = *system.Units[1];
    page.SelectedIf = "TCP";
    GetParam().Set(page);
    EXPECT_EQ(page.WaitWho(), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Pages, WaitWho, ::testing::ValuesIn(kWhoRows),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
