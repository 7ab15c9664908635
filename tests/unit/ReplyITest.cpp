/*
 * Sends single commands through a TCP link to a simulated unit, then checks the reply string, the
 * log lines the interpreter writes and the page members it sets. RoundTrips runs once for each row
 * of kRoundTrips: a row may first arrange the unit's channels or error code, then the link is
 * opened and the command exchanged with ExchangeCommand. Log lines are compared from a size
 * recorded after the link opens, so lines logged while connecting are left out. The
 * MonitoringRoundTrip tests use ExchangeTemperature and ExchangeVoltage and expect no log unless
 * the reply carries an error status part.
 */
#include "platform/Format.h"
#include "protocol/NextToken.h"
#include "protocol/Readings.h"
#include "support/SimulatedPage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// A unit page on the selected first tab, titled as a connected unit's, with a link to be
// opened to a simulated unit over TCP.
class SimulatedUnit : public PageRig<Tcp> {
public:
    SimulatedUnit() { system.TabCtrl.SetItem(0, "RKM5 No.1\nTesselSerNr:", 1); }
};

// One command through the link: the unit's state before, the reply the link must return,
// and what the interpreter must log and set from it.
struct RoundTripRow {
    const char* Name;
    std::string Command;
    // May be null, in which case the unit is used as the rig built it.
    std::function<void(SimUnit&)> Arrange;
    std::string Reply;
    Strings Log;
    // May be null when the log lines alone are the whole check.
    std::function<void(const CLumatrelDlg&, const SimUnit&)> Check;
};

const RoundTripRow kRoundTrips[] = {
    {"FirmwareRelease",
     "VR",
     nullptr,
     "vr 05,01",
     {"Firmware version reported: vr 05,01"},
     [](const CLumatrelDlg& p, const SimUnit&) { EXPECT_EQ(p.FirmwareText, "05.01"); }},
    {"SerialNumberFromHardwareInfo",
     "IF",
     nullptr,
     "if RKM5,4.1,10001,1",
     {"Hardware Info: if RKM5,4.1,10001,1"},
     [](const CLumatrelDlg& p, const SimUnit&) { EXPECT_EQ(p.SerNrText, "10001"); }},
    {"ModuleOfAChannel",
     "ILA B",
     [](SimUnit& u) {
         SimChannel channel = u.Channel(1);
         channel.TesselSerNr = 4711;
         channel.ModuleCount = 2;
         u.SetChannel(1, channel);
     },
     "il 04711,2",
     {"Tessel EEPROM-Info part A: il 04711,2"},
     [](const CLumatrelDlg& p, const SimUnit&) {
         // The leading zero of "04711" is dropped in the shown text.
         EXPECT_EQ(p.TesselSerNrText[1], "4711");
         EXPECT_EQ(p.ModulesInUse[1], 2);
     }},
    {"ModuleCurrentLimits",
     "ILB C",
     [](SimUnit& u) {
         SimChannel channel = u.Channel(2);
         channel.CurrentMax = 1500;
         channel.CurrentMin = 300;
         u.SetChannel(2, channel);
     },
     "il 1500,300",
     {"Tessel II EEPROM-Info part B: il 1500,300"},
     [](const CLumatrelDlg& p, const SimUnit&) {
         // The maximum is shown with an "mA" suffix; the minimum has none.
         EXPECT_EQ(p.CurrentMaxText[2], "1500mA");
         EXPECT_EQ(p.CurrentMinText[2], "300");
     }},
    {"ChannelCurrentSet",
     "IY G 700",
     nullptr,
     "iy G 700",
     {"Current setting value(s) updated according to: iy G 700"},
     [](const CLumatrelDlg& p, const SimUnit& u) {
         // The page's set-point, the simulated unit's current and the slider must all agree on
         // 700. Channel letter G addresses index 2 here, and F addresses index 1 in the next row.
         EXPECT_EQ(p.CurrentSetpoint[2], 700);
         EXPECT_EQ(u.Channel(2).Current, 700);
         EXPECT_EQ(p.Controls.Channels[2].SliderPos, 700);
     }},
    {"CurrentOutOfRangeCarriesAStatusPart",
     "IY F 5000",
     nullptr,
     "iy F 200;er 102",
     {"++ Error: Code 102, \"parameter out of range\"",
      "Current setting value(s) updated according to: iy F 200;er 102"},
     [](const CLumatrelDlg& p, const SimUnit&) { EXPECT_EQ(p.CurrentSetpoint[1], 200); }},
    {"CurrentReadOut",
     "IY",
     [](SimUnit& u) {
         SimChannel channel = u.Channel(3);
         channel.Current = 1200;
         u.SetChannel(3, channel);
     },
     "iy 200,200,200,1200",
     {"actual values of current for channel A B C D read: iy 200,200,200,1200"},
     [](const CLumatrelDlg& p, const SimUnit&) {
         // The read-out sets all four set-points from the comma-separated reply, in channel order.
         EXPECT_EQ(p.CurrentSetpoint, (std::array<std::int32_t, 4>{200, 200, 200, 1200}));
     }},
    {"OperatingModeSet",
     "MO 2",
     nullptr,
     "mo 2",
     {"Operation mode set to: PWM Controlled-Mode",
      "New operation mode will come into effect after next power on!"},
     [](const CLumatrelDlg& p, const SimUnit& u) {
         // The page and the unit both hold mode 2, even though the log says it takes effect only
         // after the next power on.
         EXPECT_EQ(p.OperatingMode, 2);
         EXPECT_EQ(u.OperatingMode(), 2);
     }},
    {"ErrorState",
     "ER",
     [](SimUnit& u) { u.SetErrorCode(204); },
     "er 204",
     {"++ Error: Code 204, \"warning temperature exeeds limits\""},
     nullptr},
};

// Has no state of its own: each test builds its own SimulatedUnit.
class RoundTrips : public testing::TestWithParam<RoundTripRow> {};

TEST_P(RoundTrips, TheInterpreterGetsWhatTheLinkReturns) {
    const RoundTripRow& row = GetParam();
    SimulatedUnit fx;
    if (row.Arrange) {
        row.Arrange(fx.unit);
    }
    // ASSERT stops the test if the link cannot open, since every later check needs it.
    ASSERT_TRUE(fx.OpenLink());
    const std::size_t before = fx.LogSize();
    std::string reply;
    fx.page.ExchangeCommand(row.Command, reply, 0);
    EXPECT_EQ(reply, row.Reply);
    EXPECT_EQ(fx.LogSince(before), row.Log);
    // Every exchange, including the out-of-range one, leaves the link open.
    EXPECT_NE(fx.page.Link, nullptr);
    if (row.Check) {
        row.Check(fx.page, fx.unit);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RoundTrips, testing::ValuesIn(kRoundTrips),
                         [](const testing::TestParamInfo<RoundTripRow>& info) {
                             return std::string(info.param.Name);
                         });

TEST(MonitoringRoundTrip, ReadingsFollowTheUnitAndLogNothing) {
    SimulatedUnit fx;
    SimChannel lit = fx.unit.Channel(0);
    lit.On = true;
    lit.Current = 1000;
    fx.unit.SetChannel(0, lit);
    ASSERT_TRUE(fx.OpenLink());
    const std::size_t before = fx.LogSize();

    std::string reply;
    fx.page.ExchangeTemperature("TE", reply);
    // The channel is read back after the exchange, so any change the exchange makes to the
    // temperatures is included in the comparison.
    const SimChannel after = fx.unit.Channel(0);
    EXPECT_EQ(fx.page.TemperatureText[0], std::to_string(after.ControllerTemp)) << reply;
    EXPECT_EQ(fx.page.TesselTemperatureText[0], std::to_string(after.TesselTemp)) << reply;

    fx.page.ExchangeVoltage("VT", reply);
    EXPECT_EQ(fx.page.InputVoltageText, std::to_string(fx.unit.State().InputVoltageMv));
    // Reads the reply's fields: the first token is cut at a space and the next three at commas, so
    // ledA ends up holding the fourth field.
    std::int32_t position = 0;
    std::string ledA;
    for (int field = 0; field < 4; ++field) {
        ledA = NextToken(reply, field == 0 ? " " : ",", position);
    }
    // A zero field would make the next comparison prove little, so it is ruled out first.
    EXPECT_NE(ledA, "0") << reply;
    EXPECT_EQ(fx.page.VoltageText[0], Format("%d", LedMillivolts(ledA))) << reply;

    // Monitoring exchanges with no error status write nothing to the log.
    EXPECT_EQ(fx.LogSince(before), Strings{});
}

TEST(MonitoringRoundTrip, TheUnitsErrorStateRidesAlongAsAStatusPart) {
    SimulatedUnit fx;
    fx.unit.SetErrorCode(205);
    ASSERT_TRUE(fx.OpenLink());
    const std::size_t before = fx.LogSize();
    std::string reply;
    fx.page.ExchangeVoltage("VT", reply);
    // The 205 error status arriving with the voltage reply adds exactly one error line.
    EXPECT_EQ(fx.LogSince(before), Strings{"++ Error: Code 205, \"maximum temperature exeeded\""});
    // The voltage is still taken from the reply despite the error part.
    EXPECT_EQ(fx.page.InputVoltageText, "24000");
}

} // namespace
