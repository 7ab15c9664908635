/*
 * Drives the page's single-channel and all-channel operations against a simulated unit and checks
 * the exact commands the unit receives, the lines the page logs and the state left in the channel
 * boxes. The SimulatedPage fixture supplies the page, the simulated unit, the fake services and
 * the log helpers. Connect must run before any send, or the page logs the not-connected line
 * instead. Each test takes LogSize before acting, so that LogSince returns only the lines that
 * action logged. The last test swaps the simulated unit for a scripted peer so that the link can
 * fail after one answer.
 */
#include "support/ScriptedPeer.h"
#include "support/SimulatedPage.h"

#include <algorithm>
#include <string>
#include <vector>

using Commands = std::vector<std::string>;

namespace {

// The page logs this line once for each command it cannot send because no link is open, so the
// tests count copies of it.
constexpr const char* kNotConnected = "++ Error: No host connection to RKM5 device active.";

// One row per current form: Channel indexes Controls.Channels, M35 sets IsM35, Assignment sets
// ChannelAssignment, Setpoint is typed into the channel's edit box and Command is the exact text
// the unit must receive.
struct CurrentCase {
    const char* Name;
    int Channel;
    bool M35;
    int Assignment;
    int Setpoint;
    const char* Command;
};

// Adds nothing to SimulatedPage except the row parameter.
class ApplyCurrentForms : public SimulatedPage,
                          public ::testing::WithParamInterface<CurrentCase> {};

} // namespace

// Expects exactly one command, the first new log line to be "Sending: " followed by that command,
// the typed value copied into the setpoint, slider and edit box, and no prompt.
TEST_P(ApplyCurrentForms, SendsAndLogsTheChannelsCommand) {
    const CurrentCase& row = GetParam();
    Connect();
    page.IsM35 = row.M35;
    page.ChannelAssignment = row.Assignment;
    // The rows hold an int, but the channel vector is indexed by size_t.
    const std::size_t c = static_cast<std::size_t>(row.Channel);
    page.Controls.Channels[c].CurrentEdit = std::to_string(row.Setpoint);
    const std::size_t before = LogSize();

    page.ApplyCurrent(row.Channel);

    EXPECT_EQ(unit.ReceivedCommands(), Commands{row.Command});
    // Fatal so that the index into LogEntries on the next line cannot run past the end.
    ASSERT_GT(LogSize(), before);
    EXPECT_EQ(page.Controls.LogEntries[before], std::string("Sending: ") + row.Command);
    EXPECT_EQ(page.CurrentSetpoint[c], row.Setpoint);
    EXPECT_EQ(page.Controls.Channels[c].SliderPos, row.Setpoint);
    EXPECT_EQ(page.Controls.Channels[c].CurrentEdit, std::to_string(row.Setpoint));
    EXPECT_TRUE(fs.prompter.Messages.empty());
}

// By the rows, channel 0 of an M35 unit sends no letter ("IY 500"); otherwise channels 0 to 3 use
// E to H, and assignment 1 keeps those letters for the current. The last argument names each
// instance after its Name field, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Channels, ApplyCurrentForms,
    ::testing::Values(CurrentCase{"ChannelAOfAnM35UnitNamesNoChannel", 0, true, 0, 500, "IY 500"},
                      CurrentCase{"ChannelAOtherwiseUsesE", 0, false, 0, 500, "IY E 500"},
                      CurrentCase{"ChannelBOfAnM35UnitUsesF", 1, true, 0, 500, "IY F 500"},
                      CurrentCase{"ChannelCUsesG", 2, false, 0, 1234, "IY G 1234"},
                      CurrentCase{"ManualAssignmentStillUsesH", 3, false, 1, 1800, "IY H 1800"},
                      CurrentCase{"ManualAssignmentStillUsesE", 0, false, 1, 200, "IY E 200"}),
    [](const auto& info) { return std::string(info.param.Name); });

namespace {

// On is written into the channel's box before the switch, and LogLine is the first line logged,
// which numbers the LED from 1 rather than from 0.
struct SwitchCase {
    const char* Name;
    int Channel;
    int Assignment;
    bool On;
    const char* Command;
    const char* LogLine;
};

class SwitchForms : public SimulatedPage, public ::testing::WithParamInterface<SwitchCase> {};

} // namespace

// The switch sends the box state as it stands, so the row sets OnOff first. The letter comes from
// the assignment: A to D under 1 and E to H under 0.
TEST_P(SwitchForms, SendsTheBoxStateWithTheAssignmentsLetter) {
    const SwitchCase& row = GetParam();
    Connect();
    page.ChannelAssignment = row.Assignment;
    page.Controls.Channels[static_cast<std::size_t>(row.Channel)].OnOff = row.On;
    const std::size_t before = LogSize();

    page.SwitchChannel(row.Channel);

    EXPECT_EQ(unit.ReceivedCommands(), Commands{row.Command});
    const auto logged = LogSince(before);
    // At least the echo line and the reply line must be there before front and back are compared.
    ASSERT_GE(logged.size(), 2u);
    EXPECT_EQ(logged.front(), row.LogLine);
    // The reply closes the operation's lines as it came.
    std::string reply = row.Command;
    // Only the first two letters become lowercase, so "LC G 1" is expected back as "lc G 1" with
    // the channel letter unchanged.
    reply[0] = 'l';
    reply[1] = 'c';
    EXPECT_EQ(logged.back(), reply);
    // Both letter sets reach the same unit channel: "LC C 1" and "LC G 1" each switch unit channel
    // 2 on.
    EXPECT_EQ(unit.Channel(row.Channel % 4).On, row.On);
}

// LED numbers run one above the channel index: channel 2 logs "LED 3".
INSTANTIATE_TEST_SUITE_P(
    Channels, SwitchForms,
    ::testing::Values(
        SwitchCase{"ChannelCOnManual", 2, 1, true, "LC C 1", "LED 3 switched on, Send: LC C 1"},
        SwitchCase{"ChannelCOnAutomatic", 2, 0, true, "LC G 1", "LED 3 switched on, Send: LC G 1"},
        SwitchCase{"ChannelAOffAutomatic", 0, 0, false, "LC E 0",
                   "LED 1 switched off, Send: LC E 0"},
        SwitchCase{"ChannelDOffManual", 3, 1, false, "LC D 0", "LED 4 switched off, Send: LC D 0"},
        SwitchCase{"ChannelBOnManual", 1, 1, true, "LC B 1", "LED 2 switched on, Send: LC B 1"}),
    [](const auto& info) { return std::string(info.param.Name); });

// With no Connect, ApplyCurrent logs the not-connected line exactly once and moves nothing.
TEST_F(SimulatedPage, ApplyWithoutALinkLogsOnceAndLeavesTheSliderAlone) {
    page.Controls.Channels[1].CurrentEdit = "900";
    const std::size_t before = LogSize();
    page.ApplyCurrent(1);
    EXPECT_EQ(LogSince(before), Commands{kNotConnected});
    // 200 is the position the slider already had; the typed 900 never reaches it.
    EXPECT_EQ(page.Controls.Channels[1].SliderPos, 200);
    // The log line shows the members again, so the box returns to the set-point.
    EXPECT_EQ(page.CurrentSetpoint[1], 200);
}

// Each of the four channels tries its own send, so the line is logged four times. The boxes stay
// checked although nothing left.
TEST_F(SimulatedPage, AllChannelsWithoutALinkLogFourTimesAndKeepTheBoxes) {
    const std::size_t before = LogSize();
    page.AllChannelsOn();
    // The count constructor builds four copies of the same line.
    EXPECT_EQ(LogSince(before), Commands(4, kNotConnected));
    for (const ChannelControls& ch : page.Controls.Channels) {
        EXPECT_TRUE(ch.OnOff);
    }
}

// 150 is below the 200 to 1800 range, so the page prompts and stops before logging or sending
// anything.
TEST_F(SimulatedPage, ACurrentOutsideTheRangeLabelsIsRefusedAndNothingSent) {
    Connect();
    page.Controls.Channels[2].CurrentEdit = "150";
    const std::size_t before = LogSize();
    page.ApplyCurrent(2);
    EXPECT_EQ(fs.prompter.Messages, Commands{"Enter an integer between 200 and 1800."});
    EXPECT_TRUE(unit.ReceivedCommands().empty());
    EXPECT_EQ(LogSize(), before);
    EXPECT_EQ(page.Controls.Channels[2].SliderPos, 200);
}

// The text in channel 0's box is refused while channel 1 is being switched, yet the switch still
// goes out with channel 1's assignment-0 letter, F.
TEST_F(SimulatedPage, ARefusedCurrentBoxDoesNotStopASwitch) {
    Connect();
    page.Controls.Channels[0].CurrentEdit = "many";
    page.Controls.Channels[1].OnOff = true;
    page.SwitchChannel(1);
    EXPECT_EQ(fs.prompter.Messages, Commands{"Enter an integer."});
    EXPECT_EQ(unit.ReceivedCommands(), Commands{"LC F 1"});
}

// Releasing copies the slider into the setpoint and the edit box only. A value reaches the unit
// only through ApplyCurrent.
TEST_F(SimulatedPage, ReleasingTheSliderTakesItsPositionAndSendsNothing) {
    Connect();
    page.Controls.Channels[1].SetSliderPos(1000);
    const std::size_t before = LogSize();
    page.OnCurrentSliderReleased(1);
    EXPECT_EQ(page.CurrentSetpoint[1], 1000);
    EXPECT_EQ(page.Controls.Channels[1].CurrentEdit, "1000");
    EXPECT_EQ(LogSize(), before);
    EXPECT_TRUE(unit.ReceivedCommands().empty());
}

// Expected order: on and off with E to H, then state 2 under assignment 1 sends the boxes as set
// (A 0, B 1, C 0, D 1), then state 1 switches every channel on with A to D.
TEST_F(SimulatedPage, AllChannelOperationsSendFourCommandsFromAToD) {
    Connect();
    page.AllChannelsOn();
    page.AllChannelsOff();
    // From here on, every all-channel command uses the letters A to D.
    page.ChannelAssignment = 1;
    // After AllChannelsOff only these two boxes are checked, which is why state 2 sends 0, 1, 0,
    // 1.
    page.Controls.Channels[1].OnOff = true;
    page.Controls.Channels[3].OnOff = true;
    // Any state but 0 and 1 sends the boxes as they stand.
    page.SwitchAllChannels(2);
    page.SwitchAllChannels(1);
    EXPECT_EQ(
        unit.ReceivedCommands(),
        (Commands{"LC E 1", "LC F 1", "LC G 1", "LC H 1", "LC E 0", "LC F 0", "LC G 0", "LC H 0",
                  "LC A 0", "LC B 1", "LC C 0", "LC D 1", "LC A 1", "LC B 1", "LC C 1", "LC D 1"}));
    // State 1 came last, so every unit channel and every box ends up on.
    for (int c = 0; c < 4; ++c) {
        EXPECT_TRUE(unit.Channel(c).On);
        EXPECT_TRUE(page.Controls.Channels[static_cast<std::size_t>(c)].OnOff);
    }
}

// With ViewMode 1 and HoldsMasterTessel false, AllChannelsOn and AllChannelsOff each prompt once,
// send nothing and leave every box unchecked. Setting HoldsMasterTessel lets AllChannelsOn
// through.
TEST_F(SimulatedPage, TheTesselViewRefusesAllChannelsOnAPageWithoutTheMasterTessel) {
    Connect();
    system.ViewMode = 1;
    page.AllChannelsOn();
    page.AllChannelsOff();
    EXPECT_EQ(fs.prompter.Messages,
              (Commands{"Switch on Channels only possible with MasterTessel",
                        "Switch off Channels only possible with MasterTessel"}));
    EXPECT_TRUE(unit.ReceivedCommands().empty());
    for (const ChannelControls& ch : page.Controls.Channels) {
        EXPECT_FALSE(ch.OnOff);
    }

    page.HoldsMasterTessel = true;
    page.AllChannelsOn();
    EXPECT_EQ(unit.ReceivedCommands(), (Commands{"LC E 1", "LC F 1", "LC G 1", "LC H 1"}));
    // The system window's own action has its own rule: no check here.
    page.HoldsMasterTessel = false;
    // Cleared so that the next expectation sees only the four off commands.
    unit.ClearReceivedCommands();
    page.SwitchAllChannels(0);
    EXPECT_EQ(unit.ReceivedCommands(), (Commands{"LC E 0", "LC F 0", "LC G 0", "LC H 0"}));
}

// The peer answers the first channel's command, reads the second and then closes. The send for
// channel B fails, the link is dropped, and channels C and D find no link.
TEST(ChannelControl, ALinkLostInTheMiddleLeavesTheLaterChannelsUnsent) {
    PageRig<Scripted> rig;
    CLumatrelDlg& page = rig.page;
    // The serial number appears in the lost-connection prompt checked at the end.
    page.SerNr = "777";
    std::vector<ScriptedPeer::Step> steps = ScriptedPeer::Login();
    steps.push_back(ScriptedPeer::ExpectLine());
    // The single answer the peer gives, for channel A's command.
    steps.push_back(ScriptedPeer::Send("\x02lc E 1\x03\r\n>>"));
    steps.push_back(ScriptedPeer::ExpectLine());
    // The peer reads channel B's command and closes without answering, so reading the reply fails.
    steps.push_back(ScriptedPeer::Close());
    rig.Play(steps);
    // The link must open here, and consume the login steps, before the operation starts.
    ASSERT_TRUE(rig.OpenLink());
    const std::size_t before = rig.LogSize();

    page.AllChannelsOn();

    EXPECT_EQ(page.Link, nullptr);
    const Commands logged = rig.LogSince(before);
    // Seven is the least that holds channel A's echo and reply, channel B's echo and exception,
    // and the two trailing not-connected lines.
    ASSERT_GE(logged.size(), 7u);
    EXPECT_EQ(logged[0], "LED 1 switched on, Send: LC E 1");
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "lc E 1"), 1);
    // The exception is searched for only after channel B's echo, so it is tied to that channel's
    // send.
    const auto second = std::find(logged.begin(), logged.end(), "LED 2 switched on, Send: LC F 1");
    ASSERT_NE(second, logged.end());
    EXPECT_NE(std::find(second, logged.end(), "  Exception: IO-error on Tcp interface"),
              logged.end());
    // The last two lines belong to channels C and D, which found the link already gone.
    EXPECT_EQ(Commands(logged.end() - 2, logged.end()), Commands(2, kNotConnected));
    EXPECT_EQ(rig.fs.prompter.Messages, Commands{"TCP connection lost RKM5 SerialNumber: 777"});
    // The lost connection cleared the boxes; the later channels found no link to send on.
    for (const ChannelControls& ch : page.Controls.Channels) {
        EXPECT_FALSE(ch.OnOff);
    }
}
