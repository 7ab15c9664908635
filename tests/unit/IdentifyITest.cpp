/*
 * Tests run the unit identification over a TCP link opened by hand to a simulated unit. They check
 * which commands are sent and in what order, and what the page learns from the replies: serial and
 * firmware texts, Tessel numbers, module counts, set currents and the current range of each
 * channel. The UnitToIdentify rig points at the unit, configures serial 777 and switches off and
 * disconnects when destroyed. Its helpers read the sent commands back from the page's log and
 * shape each channel's part C values. A parameterised suite finds the firmware from which part C
 * is read, and a last pair runs the whole TCP connect with layout and assignment.
 */
#include "support/SimulatedPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Commands = std::vector<std::string>;

// Every identification begins with this fixed sequence; what follows depends on firmware and
// modules: an optional current correction, VR, the part C reads, then IY.
const Commands kSequenceHead = {"IF", "VR",    "ID",    "ILA A", "ILA B", "ILA C", "ILA D",
                                "MO", "ILB A", "ILB B", "ILB C", "ILB D", "IY"};
// The part C read of each channel, asked only of firmware from 04.24 on according to the threshold
// rows.
const Commands kInfoC = {"ILC A", "ILC B", "ILC C", "ILC D"};

// Concatenates the lists in order, e.g. Join({{"VR"}, kInfoC}) gives VR followed by the four ILC
// commands.
Commands Join(std::initializer_list<Commands> parts) {
    Commands all;
    for (const Commands& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// A unit page in the first tab of a system window, with a link to a simulated unit over TCP
// opened by hand, so that a test runs the identification on its own.
class UnitToIdentify : public PageRig<Tcp> {
protected:
    UnitToIdentify() {
        PointAtUnit();
        // The configured serial 777 names the unit in lost-link messages.
        page.SerNr = "777";
    }
    ~UnitToIdentify() { page.SwitchOffAndDisconnect(); }

    // The commands the page logged as sent, in order.
    Commands SentLines() const {
        Commands sent;
        for (const std::string& line : page.Controls.LogEntries) {
            // Only lines beginning with "Send: " count, and substr(6) strips that prefix, leaving
            // e.g. "IF".
            if (line.rfind("Send: ", 0) == 0) {
                sent.push_back(line.substr(6));
            }
        }
        return sent;
    }
    // Counts exact matches, to check how often a reply was logged.
    long Count(const std::string& line) const {
        const auto& log = page.Controls.LogEntries;
        return std::count(log.begin(), log.end(), line);
    }
    void SetInfoC(int channel, std::array<std::int32_t, 5> info) {
        // Copies the channel, replaces its five part C values and stores it back, so its other
        // fields stay.
        SimChannel ch = unit.Channel(channel);
        ch.InfoC = info;
        unit.SetChannel(channel, ch);
    }
};

class Identification : public UnitToIdentify, public ::testing::Test {};

TEST_F(Identification, AnOrdinaryUnitIsLearntWithTheFixedSequence) {
    ASSERT_TRUE(OpenLink());
    page.IdentifyUnit();
    ASSERT_NE(page.Link, nullptr);

    // With default modules and new firmware no current is corrected, so VR, the part C reads and
    // IY follow the head directly.
    const Commands expected = Join({kSequenceHead, {"VR"}, kInfoC, {"IY"}});
    EXPECT_EQ(unit.ReceivedCommands(), expected);
    EXPECT_EQ(SentLines(), expected);
    // A default module answers each of the four part C reads with all zeros.
    EXPECT_EQ(Count("Receive < il 0,0,0,0,0"), 4);

    EXPECT_EQ(page.SerNrText, "10001");
    EXPECT_EQ(page.FirmwareText, "05.01");
    EXPECT_EQ(page.DeviceIdText, "1");
    EXPECT_EQ(page.OperatingMode, 1);
    EXPECT_EQ(page.TesselSerNrText, (std::array<std::string, 4>{"201", "202", "203", "204"}));
    EXPECT_EQ(page.ModulesInUse, (std::array<std::int32_t, 4>{1, 1, 1, 1}));
    EXPECT_EQ(page.CurrentSetpoint, (std::array<std::int32_t, 4>{200, 200, 200, 200}));
    EXPECT_FALSE(page.IsM35);
    for (const ChannelControls& panel : page.Controls.Channels) {
        EXPECT_EQ(panel.SliderMin, 200);
        EXPECT_EQ(panel.SliderMax, 1800);
        EXPECT_EQ(panel.MaxLabel, "1800mA");
        EXPECT_EQ(panel.CurrentEdit, "200");
    }
    EXPECT_EQ(page.Controls.SerNr, "10001");
    EXPECT_EQ(page.Controls.Firmware, "05.01");
}

TEST_F(Identification, TheMakersTextInPlaceOfTheHardwareInfoAsksAgain) {
    // The unit answers the first IF with the maker's text, not the hardware info, so the page
    // sends IF again before VR.
    unit.ArmMakerText();
    ASSERT_TRUE(OpenLink());
    page.IdentifyUnit();
    const Commands received = unit.ReceivedCommands();
    ASSERT_GE(received.size(), 3u);
    EXPECT_EQ(Commands(received.begin(), received.begin() + 3), (Commands{"IF", "IF", "VR"}));
    EXPECT_EQ(page.SerNrText, "10001");
}

TEST_F(Identification, ACurrentAboveTheModulesMaximumIsBroughtBackTo200) {
    SimChannel b = unit.Channel(1);
    // B's 1700 mA is above its 1500 mA maximum, so "IY B 200" is sent before VR; C at exactly 1500
    // is not above and keeps its current.
    b.CurrentMax = 1500;
    b.Current = 1700;
    unit.SetChannel(1, b);
    SimChannel c = unit.Channel(2);
    c.CurrentMax = 1500;
    c.Current = 1500; // at the maximum: left alone
    unit.SetChannel(2, c);
    ASSERT_TRUE(OpenLink());
    page.IdentifyUnit();

    EXPECT_EQ(unit.ReceivedCommands(), Join({kSequenceHead, {"IY B 200", "VR"}, kInfoC, {"IY"}}));
    EXPECT_EQ(unit.Channel(1).Current, 200);
    EXPECT_EQ(unit.Channel(2).Current, 1500);
    EXPECT_EQ(page.CurrentSetpoint, (std::array<std::int32_t, 4>{200, 200, 1500, 200}));
    // Channel B's slider and maximum label take its module's 1500 mA, not the default 1800.
    EXPECT_EQ(page.Controls.Channels[1].SliderMax, 1500);
    EXPECT_EQ(page.Controls.Channels[1].SliderPos, 200);
    EXPECT_EQ(page.CurrentMaxText[1], "1500mA");
}

TEST_F(Identification, OnAnM35UnitChannelARangeIsWhatEveryModuleAllows) {
    const std::array<std::int32_t, 4> first = {1500, 1400, 1600, 1450};
    const std::array<std::int32_t, 4> second = {300, 350, 200, 250};
    const std::array<std::int32_t, 4> currents = {500, 600, 700, 800};
    for (int i = 0; i < 4; ++i) {
        SimChannel ch = unit.Channel(i);
        const auto k = static_cast<std::size_t>(i);
        // Each module's part C holds its own first and second values, two 100s, and the reference
        // 1000 that the next tests need for M35.
        ch.InfoC = {first[k], second[k], 100, 100, 1000};
        ch.Current = currents[k];
        unit.SetChannel(i, ch);
    }
    ASSERT_TRUE(OpenLink());
    page.IdentifyUnit();

    EXPECT_TRUE(page.IsM35);
    // Channel A's range is what all modules allow: the largest second value, 350, as minimum and
    // the smallest first value, 1400, as maximum.
    EXPECT_EQ(page.CurrentMinText[0], "350");
    EXPECT_EQ(page.CurrentMaxText[0], "1400mA");
    EXPECT_EQ(page.Controls.Channels[0].SliderMin, 350);
    EXPECT_EQ(page.Controls.Channels[0].SliderMax, 1400);
    EXPECT_EQ(page.Controls.Channels[0].MinLabel, "350");
    EXPECT_EQ(page.Controls.Channels[0].MaxLabel, "1400mA");
    // Channel A drives the module, so it takes the largest current.
    EXPECT_EQ(page.CurrentSetpoint, (std::array<std::int32_t, 4>{800, 600, 700, 800}));
    EXPECT_EQ(page.Controls.Channels[0].SliderPos, 800);
    // The other channels keep the default 1800 mA maximum.
    EXPECT_EQ(page.CurrentMaxText[1], "1800mA");
    // Channel D's part C reply is logged once, as the unit sent it.
    EXPECT_EQ(Count("Receive < il 1450,250,100,100,1000"), 1);
}

TEST_F(Identification, ModulesWithoutAReferenceTakeNoPartInTheM35Range) {
    SetInfoC(0, {1500, 301, 100, 100, 1200}); // 1250 down to 250.8 at the reference
    // A zero reference leaves this module out, although its first value of 100 would otherwise
    // narrow the range.
    SetInfoC(1, {100, 900, 0, 0, 0});
    SetInfoC(2, {0, 0, 0, 0, 0});
    SetInfoC(3, {1450, 250, 100, 100, 1000});
    ASSERT_TRUE(OpenLink());
    // With D at 1450 and 250 and reference 1000, the range is max(250.83, 250) rounded up to 251
    // and min(1250, 1450) rounded down to 1250.
    page.IdentifyUnit();
    EXPECT_TRUE(page.IsM35);
    EXPECT_EQ(page.CurrentMaxText[0], "1250mA"); // the largest integer not above 1250
    EXPECT_EQ(page.CurrentMinText[0], "251");    // the smallest integer not below 250.83
}

TEST_F(Identification, AModuleLookingLikeM35WithoutTheReference1000IsNoM35) {
    for (int i = 0; i < 4; ++i) {
        // A reference of 500 in place of 1000 makes no module count as M35, so the default 200 to
        // 1800 range stays.
        SetInfoC(i, {1500, 300, 100, 100, 500});
    }
    ASSERT_TRUE(OpenLink());
    page.IdentifyUnit();
    EXPECT_FALSE(page.IsM35);
    EXPECT_EQ(page.CurrentMaxText[0], "1800mA");
    EXPECT_EQ(page.CurrentMinText[0], "200");
}

TEST_F(Identification, ALinkLostAtTheFirstQueryEndsTheSequence) {
    ASSERT_TRUE(OpenLink());
    SimFaults faults;
    // The connection drops in the middle of the reply to IF, so no further command is sent.
    faults.CloseMidReply = true;
    unit.SetFaults(faults);
    page.IdentifyUnit();
    EXPECT_EQ(page.Link, nullptr);
    EXPECT_EQ(SentLines(), Commands{"IF"});
    EXPECT_EQ(fs.prompter.Messages,
              std::vector<std::string>{"TCP connection lost RKM5 SerialNumber: 777"});
    // What the page knew of the set currents stays.
    EXPECT_EQ(page.CurrentSetpoint, (std::array<std::int32_t, 4>{200, 200, 200, 200}));
}

// FirmwareText is the expected display; AsksInfoC says whether part C is read, which on an M35
// unit also decides IsM35.
struct ReleaseRow {
    const char* Name;
    SimIdentity Identity; // firmware fields only matter
    const char* FirmwareText;
    bool AsksInfoC;
};

// Failure messages name the row.
void PrintTo(const ReleaseRow& row, std::ostream* os) {
    *os << row.Name;
}

// Only the firmware fields are set; twoDigitMajor pads the major, so "4" with "23" shows as
// "04.23" while "5" with "00" shows as "5.00".
SimIdentity Release(const char* major, const char* minor, bool twoDigitMajor) {
    SimIdentity id;
    id.FirmwareMajor = major;
    id.FirmwareMinor = minor;
    id.FirmwareTwoDigitMajor = twoDigitMajor;
    return id;
}

class FirmwareThreshold : public UnitToIdentify, public ::testing::TestWithParam<ReleaseRow> {};

TEST_P(FirmwareThreshold, OnlyNewerFirmwareIsAskedForTheModulesPartC) {
    const ReleaseRow& row = GetParam();
    unit.SetIdentity(row.Identity);
    unit.SetM35(true); // so that the decision shows whether part C was read
    ASSERT_TRUE(OpenLink());
    page.IdentifyUnit();
    EXPECT_EQ(page.FirmwareText, row.FirmwareText);
    // Without part C the commands go straight from VR to IY.
    const Commands tail = row.AsksInfoC ? Join({{"VR"}, kInfoC, {"IY"}}) : Commands{"VR", "IY"};
    EXPECT_EQ(unit.ReceivedCommands(), Join({kSequenceHead, tail}));
    // M35 is recognised only from part C, so where part C is not read IsM35 stays false.
    EXPECT_EQ(page.IsM35, row.AsksInfoC);
}

// 04.23 and 04.00 stay below the threshold, 04.24 reaches it on its minor and 5.00 on its major.
INSTANTIATE_TEST_SUITE_P(
    Rows, FirmwareThreshold,
    ::testing::Values(
        ReleaseRow{"Release0423IsTheLastWithout", Release("4", "23", true), "04.23", false},
        ReleaseRow{"Release0424PassesOnItsMinor", Release("4", "24", true), "04.24", true},
        ReleaseRow{"Release500PassesOnItsMajor", Release("5", "00", false), "5.00", true},
        ReleaseRow{"Release0400StaysBelow", Release("4", "00", true), "04.00", false}),
    [](const auto& info) { return std::string(info.param.Name); });

// The whole connect: identification, assignment, panels and monitoring.
class ConnectLayout : public UnitToIdentify, public ::testing::Test {};

TEST_F(ConnectLayout, AUnitWithATwoChannelModuleIsLaidOutAndMonitored) {
    // A two-channel module on A that also covers B, and one module each on C and D.
    unit.SetLayout({2, 0, 1, 1});
    page.ConnectTcp();
    ASSERT_NE(page.Link, nullptr);
    EXPECT_EQ(page.ModulesInUse, (std::array<std::int32_t, 4>{2, 0, 1, 1}));
    EXPECT_EQ(Count(">> Channels used: E F G H "), 1);
    const auto& panels = page.Controls.Channels;
    EXPECT_EQ(panels[0].Caption, "Tessel 1  S/N: 201,  Length 2");
    // B shows only "Tessel1" as the second half of module 1; its on/off switch is hidden, but its
    // temperature is still shown.
    EXPECT_EQ(panels[1].Caption, "Tessel1");
    EXPECT_EQ(panels[2].Caption, "Tessel 2  S/N: 202,  Length 1");
    EXPECT_EQ(panels[3].Caption, "Tessel 3  S/N: 203,  Length 1");
    EXPECT_FALSE(panels[1].IsVisible(PanelControl::OnOff));
    EXPECT_TRUE(panels[1].IsVisible(PanelControl::Temperature));
    // The connect starts all three monitoring timers at 3000 ms.
    EXPECT_EQ(fs.timers.Created[0]->Running, (std::map<int, int>{{1, 3000}, {2, 3000}, {3, 3000}}));
}

TEST_F(ConnectLayout, ManualAssignmentOnAnM35UnitFallsBackToAutomatic) {
    unit.SetLayout({4, 0, 0, 0});
    unit.SetM35(true);
    // Manual assignment with one module per channel is asked for; the M35 unit refuses it, logs
    // the fallback, uses the automatic four-channel layout and resets ChannelAssignment to 0.
    page.ChannelAssignment = 1;
    page.ModulesPerChannel = {1, 1, 1, 1};
    page.ConnectTcp();
    ASSERT_NE(page.Link, nullptr);
    EXPECT_TRUE(page.IsM35);
    EXPECT_EQ(Count(">> manualMode M35 not allowed-> use automatic: Manual data ignored!"), 1);
    EXPECT_EQ(page.ModulesInUse, (std::array<std::int32_t, 4>{4, 0, 0, 0}));
    EXPECT_EQ(page.ChannelAssignment, 0);
    // Channel D is captioned as part of the single four-channel module.
    EXPECT_EQ(page.Controls.Channels[3].Caption, "Tessel1");
}

} // namespace
