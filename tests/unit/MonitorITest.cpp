/*
 * Tests for the unit page's three monitoring timers: temperature, voltage and error state. A page
 * connected over TCP to a simulated unit is driven by firing fake timers by id, 1 to 3. Checks
 * cover the readings copied into the controls, which commands reach the unit, which lines are
 * logged and which reading fields are enabled. Menu switches start and stop single timers, error
 * replies fill the last-error field and the system window's summary, and a connection lost during
 * a tick ends the link once.
 */
#include "platform/Numbers.h"
#include "support/SimulatedPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using Running = std::map<int, int>;

// Logged once per monitor that cannot start because the unit reports no modules.
const char* const kNoModule = "++ Error: No Tessel II module connected to be monitored";

// A unit page in the first tab of a system window, connected over TCP to a simulated unit;
// its three monitoring timers fire only when a test says so.
class MonitoredPage : public PageRig<Tcp> {
protected:
    // SerNr "777" is the serial number the expected message box, tab title and summary texts
    // contain.
    MonitoredPage() {
        PointAtUnit();
        page.SerNr = "777";
    }
    // Disconnects at the end of each test, so no link stays open into the next test.
    ~MonitoredPage() { page.SwitchOffAndDisconnect(); }

    // Reports a failed connect as a test failure and returns false for ASSERT_TRUE. It clears the
    // commands the connect itself sent, so a test sees only those its ticks send.
    bool Connect() {
        page.ConnectTcp();
        if (page.Link == nullptr) {
            ADD_FAILURE() << "the connect failed";
            return false;
        }
        unit.ClearReceivedCommands();
        return true;
    }
    // The monitoring timers are the first timer object the fake services created.
    FakeTimers& Timers() { return *fs.timers.Created[0]; }

    // Every box the monitoring fills, with its enable state.
    std::vector<bool> ReadingEnables() const {
        std::vector<bool> enabled;
        for (const ChannelControls& panel : page.Controls.Channels) {
            enabled.push_back(panel.IsEnabled(PanelControl::Temperature));
            enabled.push_back(panel.IsEnabled(PanelControl::TesselTemperature));
            enabled.push_back(panel.IsEnabled(PanelControl::Voltage));
        }
        enabled.push_back(page.Controls.InputVoltageEnabled);
        enabled.push_back(page.Controls.AnalogVoltageEnabled);
        enabled.push_back(page.Controls.LastErrorEnabled);
        return enabled;
    }
    void SetReadingEnables(bool enabled) {
        for (ChannelControls& panel : page.Controls.Channels) {
            panel.SetEnabled(PanelControl::Temperature, enabled);
            panel.SetEnabled(PanelControl::TesselTemperature, enabled);
            panel.SetEnabled(PanelControl::Voltage, enabled);
        }
        page.Controls.InputVoltageEnabled = enabled;
        page.Controls.AnalogVoltageEnabled = enabled;
        page.Controls.LastErrorEnabled = enabled;
    }
};

class Monitoring : public MonitoredPage, public ::testing::Test {};

// The fields are disabled first to show that a connect enables all 15 again. Timers 1 to 3 each
// start with 3000, and the three "started" lines follow one another in this order.
TEST_F(Monitoring, AConnectStartsTheThreeTimers) {
    SetReadingEnables(false);
    ASSERT_TRUE(Connect());
    EXPECT_EQ(Timers().Running, (Running{{1, 3000}, {2, 3000}, {3, 3000}}));
    const Lines started = LogFrom(">> Monitoring temperature conditions is started");
    ASSERT_GE(started.size(), 3u);
    EXPECT_EQ(started[1], ">> Monitoring voltage conditions is started");
    EXPECT_EQ(started[2], ">> Monitoring error conditions is started");
    EXPECT_EQ(ReadingEnables(), std::vector<bool>(15, true));
}

// Each tick sends one command: "TE" for temperature, "VT" for voltage, "ER" for error. Channel 0
// is switched on so its readings rise, while the unlit channel 1 shows fixed values. The text
// typed into CurrentEdit must survive every tick.
TEST_F(Monitoring, TicksBringTheReadingsToTheControlsAndLogNothing) {
    ASSERT_TRUE(Connect());
    SimChannel lit = unit.Channel(0);
    lit.On = true;
    lit.Current = 1000;
    unit.SetChannel(0, lit);
    page.Controls.Channels[0].CurrentEdit = "999"; // the operator is typing
    const std::size_t logged = Log().size();

    Timers().Fire(1);
    const std::string first = page.Controls.Channels[0].Temperature;
    Timers().Fire(1);
    const std::string second = page.Controls.Channels[0].Temperature;
    EXPECT_GT(ReadInteger(second), ReadInteger(first)) << "a lit channel warms up";
    EXPECT_EQ(page.Controls.Channels[1].Temperature, "25");
    EXPECT_EQ(page.Controls.Channels[1].TesselTemperature, "24");
    EXPECT_EQ(page.Controls.Channels[0].TesselTemperature, page.TesselTemperatureText[0]);

    Timers().Fire(2);
    EXPECT_GT(ReadInteger(page.Controls.Channels[0].Voltage), 30000);
    EXPECT_EQ(page.Controls.Channels[1].Voltage, "0");
    EXPECT_EQ(page.Controls.InputVoltage, "24000");
    EXPECT_EQ(page.Controls.AnalogVoltage, "0");

    Timers().Fire(3);
    EXPECT_EQ(page.Controls.LastError, "Code 0, \"no error state\"");

    EXPECT_EQ(unit.ReceivedCommands(), (Lines{"TE", "TE", "VT", "ER"}));
    EXPECT_EQ(Log().size(), logged) << "good readings are not logged";
    EXPECT_EQ(page.Controls.Channels[0].CurrentEdit, "999");
    EXPECT_NE(page.Link, nullptr);
}

// A status part in the temperature reply is logged as an error, and the readings of all channels
// are still filled.
TEST_F(Monitoring, ATemperatureStatusPartIsLoggedAndTheReadingsStillTaken) {
    ASSERT_TRUE(Connect());
    unit.SetErrorCode(204);
    const std::size_t logged = Log().size();
    Timers().Fire(1);
    EXPECT_EQ(LogSince(logged), Lines{"++ Error: Code 204, \"warning temperature exeeds limits\""});
    EXPECT_EQ(page.Controls.Channels[3].Temperature, "25");
}

TEST_F(Monitoring, TheMenuSwitchesStartAndStopTheirTimers) {
    page.MonitorTemperature = 0;
    page.MonitorVoltage = 0;
    page.MonitorError = 0;
    page.RefreshMenuAndToolbar();    // the items show the switches, as after loading them
    // Without a link, only the switch flips and a "no host connection" error is logged; no timer
    // starts.
    page.ToggleMonitorTemperature(); // no link yet: only the switch changes
    EXPECT_EQ(page.MonitorTemperature, 1);
    EXPECT_EQ(Log().back(), "++ Error: No host connection to RKM5 device active.");
    EXPECT_TRUE(Timers().Running.empty());

    ASSERT_TRUE(Connect());
    // With only temperature switched on, a connect starts timer 1 alone, logs the other two as
    // stopped and disables their fields.
    EXPECT_EQ(Timers().Running, (Running{{1, 3000}}));
    EXPECT_TRUE(Logged(">> Monitoring voltage conditions is stopped"));
    EXPECT_TRUE(Logged(">> Monitoring error conditions is stopped"));
    EXPECT_TRUE(page.Controls.Channels[2].IsEnabled(PanelControl::TesselTemperature));
    EXPECT_FALSE(page.Controls.Channels[2].IsEnabled(PanelControl::Voltage));
    EXPECT_FALSE(page.Controls.InputVoltageEnabled);
    EXPECT_FALSE(page.Controls.LastErrorEnabled);

    std::size_t logged = Log().size();
    // Switching temperature off stops its timer and logs all three monitors as stopped.
    page.ToggleMonitorTemperature();
    EXPECT_EQ(page.MonitorTemperature, 0);
    EXPECT_TRUE(Timers().Running.empty());
    EXPECT_EQ(LogSince(logged), (Lines{">> Monitoring temperature conditions is stopped",
                                       ">> Monitoring voltage conditions is stopped",
                                       ">> Monitoring error conditions is stopped"}));
    EXPECT_FALSE(page.Controls.Channels[0].IsEnabled(PanelControl::Temperature));

    logged = Log().size();
    // Switching voltage on starts only timer 2; its "started" line is the second line logged after
    // the toggle.
    page.ToggleMonitorVoltage();
    EXPECT_EQ(Timers().Running, (Running{{2, 3000}}));
    EXPECT_EQ(LogSince(logged)[1], ">> Monitoring voltage conditions is started");
    EXPECT_TRUE(page.Controls.AnalogVoltageEnabled);
    page.ToggleMonitorError();
    EXPECT_EQ(Timers().Running, (Running{{2, 3000}, {3, 3000}}));
}

TEST_F(Monitoring, WithoutModulesNothingIsPolledButTheFieldsAreEnabled) {
    // A layout with no modules makes each monitor log kNoModule and start no timer, yet every
    // field is enabled and channel 0's caption is empty.
    unit.SetLayout({0, 0, 0, 0});
    SetReadingEnables(false);
    const std::size_t before = Log().size();
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(Timers().Running.empty());
    const Lines added = LogSince(before);
    EXPECT_EQ(std::count(added.begin(), added.end(), kNoModule), 3);
    EXPECT_EQ(ReadingEnables(), std::vector<bool>(15, true));
    EXPECT_EQ(page.Controls.Channels[0].Caption, "");
}

// One row per reply to "ER"; Field, LogLine and Summary are what the page must show afterwards.
struct ErrorRow {
    const char* Name;
    const char* Token; // how the unit begins its answer to "ER"
    int Code;
    const char* Field;   // the last-error field afterwards
    const char* LogLine; // nullptr: nothing logged
    const char* Summary; // the module view's status line afterwards
};

// Failure messages name the row.
void PrintTo(const ErrorRow& row, std::ostream* os) {
    *os << row.Name;
}

class ErrorReplies : public MonitoredPage, public ::testing::TestWithParam<ErrorRow> {};

TEST_P(ErrorReplies, SetTheFieldLogAndReport) {
    const ErrorRow& row = GetParam();
    ASSERT_TRUE(Connect());
    // ViewMode 1 and TesselGroupSerNr 4711 decide the summary text; "4711" appears in the expected
    // summaries.
    system.ViewMode = 1;
    page.TesselGroupSerNr = 4711;
    // The field is preset to "earlier" so that an ignored reply can be seen leaving it untouched.
    page.LastErrorText = "earlier";
    page.Controls.LastError = "earlier";
    unit.SetErrorReplyToken(row.Token);
    unit.SetErrorCode(row.Code);
    const std::size_t logged = Log().size();

    Timers().Fire(3);
    EXPECT_EQ(page.Controls.LastError, row.Field);
    EXPECT_EQ(page.LastErrorText, row.Field);
    EXPECT_EQ(LogSince(logged), row.LogLine != nullptr ? Lines{row.LogLine} : Lines{});
    EXPECT_EQ(system.ErrorSummary, row.Summary);
    EXPECT_NE(page.Link, nullptr);
}

// Only the exact lowercase token "er" is accepted: "ER" and "err" leave the field at "earlier" and
// nothing is logged. Code 0 is shown and reported in the summary without a log line. 999 has no
// known text and is shown as "999 Unkonwn error code".
INSTANTIATE_TEST_SUITE_P(
    Rows, ErrorReplies,
    ::testing::Values(
        ErrorRow{"CodeZeroIsShownQuietlyAndStillReported", "er", 0, "Code 0, \"no error state\"",
                 nullptr, "no errors detecte:Tessel 4711 at Rkm5 777"},
        ErrorRow{"ARaisedCodeIsLogged", "er", 205, "Code 205, \"maximum temperature exeeded\"",
                 "++ Error: Code 205, \"maximum temperature exeeded\"",
                 "Error 205 at Tessel 4711 at Rkm5 777"},
        ErrorRow{"AnUnknownCodeIsNamedSo", "er", 999, "999 Unkonwn error code",
                 "++ Error: 999 Unkonwn error code", "Error 999 at Tessel 4711 at Rkm5 777"},
        ErrorRow{"AnUpperCaseTokenIsIgnored", "ER", 205, "earlier", nullptr, "no errors detected"},
        ErrorRow{"ALongerTokenIsIgnored", "err", 205, "earlier", nullptr, "no errors detected"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Three ticks with code 204 log the error three times, yet the summary holds a single entry and
// ErrorCount stays 0.
TEST_F(Monitoring, EveryErrorTickReportsAgainWithoutGrowingTheSummary) {
    ASSERT_TRUE(Connect());
    system.ViewMode = 1;
    page.TesselGroupSerNr = 4711;
    unit.SetErrorCode(204);
    for (int i = 0; i < 3; ++i) {
        Timers().Fire(3);
    }
    // One page: every report is a whole round, so each starts the text afresh.
    EXPECT_EQ(system.ErrorSummary, "Error 204 at Tessel 4711 at Rkm5 777");
    EXPECT_EQ(system.ErrorCount, 0);
    EXPECT_EQ(std::count(Log().begin(), Log().end(),
                         std::string("++ Error: Code 204, \"warning temperature exeeds limits\"")),
              3);
}

// Timer is the id fired when the connection drops. ExceptionLine is the log line that must follow
// the transport's own message.
struct LostRow {
    const char* Name;
    int Timer;
    const char* ExceptionLine;
};

// Failure messages name the row.
void PrintTo(const LostRow& row, std::ostream* os) {
    *os << row.Name;
}

class LostDuringATick : public MonitoredPage, public ::testing::TestWithParam<LostRow> {};

TEST_P(LostDuringATick, EndsTheConnectionOnceWithItsTexts) {
    const LostRow& row = GetParam();
    ASSERT_TRUE(Connect());
    SimFaults faults;
    faults.CloseMidReply = true;
    // CloseMidReply makes the simulated unit drop the connection in the middle of its answer.
    unit.SetFaults(faults);

    Timers().Fire(row.Timer);
    // The loss must clear the link and the connected flag, stop every timer, show one message box,
    // mark the tab "NC:777" and reset the summary.
    EXPECT_EQ(page.Link, nullptr);
    EXPECT_EQ(page.IsConnected, 0);
    EXPECT_TRUE(Timers().Running.empty());
    EXPECT_EQ(fs.prompter.Messages,
              std::vector<std::string>{"TCP connection lost RKM5 SerialNumber: 777"});
    const auto at = std::find(Log().begin(), Log().end(), row.ExceptionLine);
    ASSERT_NE(at, Log().end());
    ASSERT_NE(at, Log().begin());
    EXPECT_FALSE((at - 1)->empty()) << "the transport's message comes first";
    EXPECT_EQ(system.TabCtrl.Items[0].Title, "NC:777");
    EXPECT_EQ(system.ErrorSummary, "no errors detected");

    // The other ticks find no link and do nothing.
    const std::size_t logged = Log().size();
    // Calling the timer handler directly for every id after the loss must log nothing and show no
    // further message.
    for (int id : {1, 2, 3}) {
        page.OnMonitorTimer(id);
    }
    EXPECT_EQ(Log().size(), logged);
    EXPECT_EQ(fs.prompter.Messages.size(), 1u);
}

// The error-state row expects the same exception text as the voltage row, so timer 3 reports its
// loss with the voltage wording.
INSTANTIATE_TEST_SUITE_P(
    Rows, LostDuringATick,
    ::testing::Values(
        LostRow{"Temperature", 1, "  Exception: IO-error temperature monitoring on Tcp interface"},
        LostRow{"Voltage", 2, "   Exception: IO-error led voltage monitoring on Tcp interface"},
        LostRow{"ErrorStateUsesTheVoltageText", 3,
                "   Exception: IO-error led voltage monitoring on Tcp interface"}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
