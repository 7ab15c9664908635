/*
 * Table-driven tests of how a unit page reads device replies and what it logs for them. Each row
 * picks one of three interpreters and gives the command sent, the reply received, an optional
 * setup, the exact log lines expected and an optional check of page and system state. The fixture
 * puts the page on the first tab of a system window whose title carries a "TesselSerNr:" marker.
 * The parameterized test arranges the row, notes the log size, runs the interpreter and compares
 * only the lines logged since. Separate tests cover how the tab is retitled when a module key
 * changes, how much of the title is read, a page with no system window, and writing to an info
 * file.
 */
#include "support/Fakes.h"
#include "support/SimulatedPage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Strings = std::vector<std::string>;
using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Chooses which of the page's three reply entry points a row drives; Run maps each one to exactly
// one call.
enum class Interpreter { Reply, Temperature, Voltage };

// One reply, what the page held before it, and what it must hold and log afterwards.
struct ReplyRow {
    // Becomes the test name through the generator passed to INSTANTIATE_TEST_SUITE_P, so it must
    // be unique among the rows and a valid gtest name.
    const char* Name;
    Interpreter Kind;
    std::string Command;
    std::string Reply;
    // May be null; the page then starts from the fixture's state, for example a current setpoint
    // of 200 on every channel.
    std::function<void(CLumatrelDlg&, CTabDlg&)> Arrange;
    // The exact lines the run must add to the log, in order; an empty list means the call must log
    // nothing at all.
    Strings Log;
    // May be null when the log lines are all that a row tests.
    std::function<void(const CLumatrelDlg&, const CTabDlg&)> Check;
};

// Only the first UsedCount entries are read, so stale entries past that count never show up in a
// comparison; the result keeps the table's order.
Pairs UsedKeys(const ModuleKeyTable& table) {
    Pairs pairs;
    for (int i = 0; i < table.UsedCount(); ++i) {
        pairs.emplace_back(table.Entries()[i].Key, table.Entries()[i].Count);
    }
    return pairs;
}

// A page on the first tab of a system window, that tab selected and titled as a connect
// titles it.
class ReplyFixture : public PageRig<Unlinked> {
public:
    // Image 1 and a title holding the marker let the Ila rows check that only the text from the
    // marker on is rewritten and the image is kept.
    ReplyFixture() { system.TabCtrl.SetItem(0, "10001 No.1\nTesselSerNr:0201", 1); }

    // The 0 passed to InterpretReply sends its lines to the page log that LogSince reads; the last
    // test passes 1 and finds the same kind of lines in InfoFile instead.
    void Run(Interpreter kind, const std::string& command, const std::string& reply) {
        switch (kind) {
        case Interpreter::Reply:
            page.InterpretReply(reply, command, 0);
            break;
        case Interpreter::Temperature:
            page.InterpretTemperature(reply);
            break;
        case Interpreter::Voltage:
            page.InterpretVoltage(reply);
            break;
        }
    }
};

// Registers key 201 once per holder, so the map's count for 201 equals registrations. With 2
// registrations and a new serial 305 the map ends as {201,1},{305,1}: one hold is released and the
// other stays.
void Serial201OnChannel(CLumatrelDlg& page, CTabDlg& system, std::size_t channel,
                        int registrations) {
    page.TesselSerNrText[channel] = "201";
    for (int i = 0; i < registrations; ++i) {
        system.ChannelMap.RegisterModuleKey(201);
    }
}

// The four on/off boxes as "1" and "0", channels A to D.
std::string SwitchBoxes(const CLumatrelDlg& page) {
    // Channels are read in order, so the first character is channel A and the last is D.
    std::string boxes;
    for (const ChannelControls& channel : page.Controls.Channels) {
        boxes += channel.OnOff ? '1' : '0';
    }
    return boxes;
}

// The string needs at least four characters; any character other than '1' clears the box.
void SetSwitchBoxes(CLumatrelDlg& page, const std::string& boxes) {
    for (std::size_t c = 0; c < 4; ++c) {
        page.Controls.Channels[c].OnOff = boxes[c] == '1';
    }
}

// The line logged for a reply whose status part after ';' is "er 102"; several rows expect it
// before their summary line.
const std::string kErr102 = "++ Error: Code 102, \"parameter out of range\"";

const ReplyRow kRows[] = {
    {"VrSetsMajorDotMinor",
     Interpreter::Reply,
     "VR",
     "vr 2,15",
     nullptr,
     {"Firmware version reported: vr 2,15"},
     [](const CLumatrelDlg& p, const CTabDlg&) { EXPECT_EQ(p.FirmwareText, "2.15"); }},
    {"VrAloneGivesADotAlone",
     Interpreter::Reply,
     "VR",
     "vr",
     nullptr,
     {"Firmware version reported: vr"},
     [](const CLumatrelDlg& p, const CTabDlg&) { EXPECT_EQ(p.FirmwareText, "."); }},
    {"StatusPartLoggedBeforeTheSummaryAndCurrentStillSet",
     Interpreter::Reply,
     "IY E 200",
     "iy A 200;er 102",
     [](CLumatrelDlg& p, CTabDlg&) { p.CurrentSetpoint[0] = 500; },
     {kErr102, "Current setting value(s) updated according to: iy A 200;er 102"},
     [](const CLumatrelDlg& p, const CTabDlg&) {
         // The status part is logged as an error first, yet the leading "iy A 200" is still
         // applied, so the arranged 500 becomes 200 and the edit box shows it.
         EXPECT_EQ(p.CurrentSetpoint[0], 200);
         EXPECT_EQ(p.Controls.Channels[0].CurrentEdit, "200");
     }},
    {"StatusCodeZeroIsLoggedToo",
     Interpreter::Reply,
     "LC E 1",
     "lc E 1;er 0",
     nullptr,
     {"++ Error: Code 0, \"no error state\"", "Switch LC on/off: lc E 1;er 0"},
     nullptr},
    {"VantelmarkAtTheStartLogsNoStatusLine",
     Interpreter::Reply,
     "XX",
     "Vantelmark RKM5;ok 1",
     nullptr,
     {"** Vantelmark RKM5;ok 1 ** ok 1 **"},
     nullptr},
    {"VantelmarkInsideStillLogsTheStatusLine",
     Interpreter::Reply,
     "XX",
     "xx Vantelmark;er 5",
     nullptr,
     {"++ Error: 5 Unkonwn error code", "** xx Vantelmark;er 5 ** er 5 **"},
     nullptr},
    {"UpperCaseTokenIsUnknown",
     Interpreter::Reply,
     "VR",
     "VR 2,15",
     [](CLumatrelDlg& p, CTabDlg&) { p.FirmwareText = "1.0"; },
     {"++ reponse starts with unknown token: VR 2,15"},
     [](const CLumatrelDlg& p, const CTabDlg&) { EXPECT_EQ(p.FirmwareText, "1.0"); }},
    {"EmptyReplyHasNoToken",
     Interpreter::Reply,
     "VR",
     "",
     nullptr,
     {"Syntax: Command-Token not found"},
     nullptr},
    {"IfTakesTheThirdFieldAsSerialNumber",
     Interpreter::Reply,
     "IF",
     "if RKM5,HW3,10001,x",
     nullptr,
     {"Hardware Info: if RKM5,HW3,10001,x"},
     [](const CLumatrelDlg& p, const CTabDlg&) { EXPECT_EQ(p.SerNrText, "10001"); }},
    {"IfForAChannelOnlyLogs",
     Interpreter::Reply,
     "IF A",
     "if RKM5,HW3,10001,x",
     [](CLumatrelDlg& p, CTabDlg&) { p.SerNrText = "777"; },
     {"Hardware Info: if RKM5,HW3,10001,x"},
     [](const CLumatrelDlg& p, const CTabDlg&) { EXPECT_EQ(p.SerNrText, "777"); }},
    {"IlaStripsLeadingZerosAndTakesTheCount",
     Interpreter::Reply,
     "ILA B",
     "il 00123,2",
     nullptr,
     {"Tessel EEPROM-Info part A: il 00123,2"},
     [](const CLumatrelDlg& p, const CTabDlg& system) {
         // The leading zeros of "00123" are dropped, and the second field, 2, becomes both the
         // count text and the number of modules in use.
         EXPECT_EQ(p.TesselSerNrText[1], "123");
         EXPECT_EQ(p.ModuleCountText[1], "2");
         EXPECT_EQ(p.ModulesInUse[1], 2);
         // No old serial number: no key changes.
         EXPECT_EQ(UsedKeys(system.ChannelMap), Pairs{});
         // Stays at -1 because no key was changed.
         EXPECT_EQ(p.TesselGroupSerNr, -1);
     }},
    {"IlaWithoutFieldEmptiesSerialKeepsCountAndMovesTheKeyToZero",
     Interpreter::Reply,
     "ILA B",
     "il",
     [](CLumatrelDlg& p, CTabDlg& system) {
         // Channel B (index 1) holds serial 201, registered once, so the empty reply has an old
         // key to release.
         Serial201OnChannel(p, system, 1, 1);
         p.ModuleCountText[1] = "3";
         p.ModulesInUse[1] = 3;
     },
     {"Tessel EEPROM-Info part A: il"},
     [](const CLumatrelDlg& p, const CTabDlg& system) {
         // A reply with no field empties the serial text and sets the modules in use to 0, but the
         // count text keeps its arranged "3".
         EXPECT_EQ(p.TesselSerNrText[1], "");
         EXPECT_EQ(p.ModulesInUse[1], 0);
         EXPECT_EQ(p.ModuleCountText[1], "3");
         // Key 201 is released and key 0 registered once for the empty serial, which also sets the
         // group to 0.
         EXPECT_EQ(UsedKeys(system.ChannelMap), (Pairs{{0, 1}}));
         EXPECT_EQ(p.TesselGroupSerNr, 0);
     }},
    {"IlaWithANewSerialReleasesTheOldKeyRegistersTheNewAndRetitlesTheTab",
     Interpreter::Reply,
     "ILA A",
     "il 0305,1",
     [](CLumatrelDlg& p, CTabDlg& system) { Serial201OnChannel(p, system, 0, 2); },
     {"Tessel EEPROM-Info part A: il 0305,1"},
     [](const CLumatrelDlg& p, const CTabDlg& system) {
         // "0305" is stored as "305"; one of the two holds on 201 is released and 305 is
         // registered once.
         EXPECT_EQ(p.TesselSerNrText[0], "305");
         EXPECT_EQ(UsedKeys(system.ChannelMap), (Pairs{{201, 1}, {305, 1}}));
         EXPECT_EQ(p.TesselGroupSerNr, 305);
         // The title is cut at the marker and the new serial follows it padded to four digits, so
         // 305 shows as 0305; the image is kept.
         EXPECT_EQ(system.TabCtrl.Items[0].Title, "10001 No.1\nTesselSerNr:0305");
         EXPECT_EQ(system.TabCtrl.Items[0].Image, 1);
     }},
    {"IlaWithTheSameSerialChangesNoKey",
     Interpreter::Reply,
     "ILA A",
     "il 201,1",
     [](CLumatrelDlg& p, CTabDlg& system) { Serial201OnChannel(p, system, 0, 1); },
     {"Tessel EEPROM-Info part A: il 201,1"},
     [](const CLumatrelDlg& p, const CTabDlg& system) {
         // The same serial leaves the count of 201 at 1 and the group untouched at -1.
         EXPECT_EQ(UsedKeys(system.ChannelMap), (Pairs{{201, 1}}));
         EXPECT_EQ(p.TesselGroupSerNr, -1);
     }},
    {"IlaWithoutChannelLogsTheMappingLineFirst",
     Interpreter::Reply,
     "ILA",
     "il 123,1",
     nullptr,
     {"Cannot find Channel Adddres to map NumOfChannels", "Tessel EEPROM-Info part A: il 123,1"},
     [](const CLumatrelDlg& p, const CTabDlg&) {
         // Without a channel letter no channel's serial text is set, so all four stay empty.
         EXPECT_EQ(p.TesselSerNrText, (std::array<std::string, 4>{}));
     }},
    {"IlaDoesNotAcceptTheLettersEToH",
     Interpreter::Reply,
     "ILA E",
     "il 123,1",
     nullptr,
     {"Cannot find Channel Adddres to map NumOfChannels", "Tessel EEPROM-Info part A: il 123,1"},
     [](const CLumatrelDlg& p, const CTabDlg&) {
         // E to H name channels for other commands, but for ILA they count as no channel, so
         // nothing is set, as in the row before.
         EXPECT_EQ(p.TesselSerNrText, (std::array<std::string, 4>{}));
     }},
    {"IlbSetsMaximumWithUnitAndMinimum",
     Interpreter::Reply,
     "ILB C",
     "il 1500,300",
     nullptr,
     {"Tessel II EEPROM-Info part B: il 1500,300"},
     [](const CLumatrelDlg& p, const CTabDlg&) {
         // "ILB C" targets index 2: the first field gets "mA" appended for the maximum, and the
         // second is taken as it is for the minimum; the labels mirror both.
         EXPECT_EQ(p.CurrentMaxText[2], "1500mA");
         EXPECT_EQ(p.CurrentMinText[2], "300");
         EXPECT_EQ(p.Controls.Channels[2].MaxLabel, "1500mA");
         EXPECT_EQ(p.Controls.Channels[2].MinLabel, "300");
     }},
    {"IlbWithoutFieldKeepsBothLimits",
     Interpreter::Reply,
     "ILB C",
     "il",
     [](CLumatrelDlg& p, CTabDlg&) {
         p.CurrentMaxText[2] = "1400mA";
         p.CurrentMinText[2] = "250";
     },
     {"Tessel II EEPROM-Info part B: il"},
     [](const CLumatrelDlg& p, const CTabDlg&) {
         // A reply with no fields leaves both arranged limits as they were.
         EXPECT_EQ(p.CurrentMaxText[2], "1400mA");
         EXPECT_EQ(p.CurrentMinText[2], "250");
     }},
    {"IlcStoresZeroAtTheEndAndKeepsTheRest",
     Interpreter::Reply,
     "ILC A",
     "il 250,100",
     [](CLumatrelDlg& p, CTabDlg&) {
         // Filled with nines so the check can show which of the five slots the reply overwrites.
         p.TesselInfoC[0] = {9, 9, 9, 9, 9};
     },
     {"Tessel II EEPROM-Info part C: il 250,100"},
     [](const CLumatrelDlg& p, const CTabDlg&) {
         // Two values fill the first two slots and the third is set to 0, while the last two keep
         // their 9.
         EXPECT_EQ(p.TesselInfoC[0], (std::array<std::int32_t, 5>{250, 100, 0, 9, 9}));
     }},
    {"IlcReadsAllFive",
     Interpreter::Reply,
     "ILC D",
     "il 1800,200,100,100,1000",
     nullptr,
     {"Tessel II EEPROM-Info part C: il 1800,200,100,100,1000"},
     [](const CLumatrelDlg& p, const CTabDlg&) {
         // Five values fill all five slots of channel D (index 3).
         EXPECT_EQ(p.TesselInfoC[3], (std::array<std::int32_t, 5>{1800, 200, 100, 100, 1000}));
     }},
    {"IlToAnotherQueryIsAWrongCommand",
     Interpreter::Reply,
     "ILD A",
     "il 1,2",
     nullptr,
     {"Wrong Command"},
     nullptr},
    {"IyReadOutOnM35GivesChannelATheLargest",
     Interpreter::Reply,
     "IY",
     "iy 500,600",
     [](CLumatrelDlg& p, CTabDlg&) { p.IsM35 = true; },
     {"actual values of current for channel A B C D read: iy 500,600"},
     [](const CLumatrelDlg& p, const CTabDlg&) {
         // On an M35 the read-out "500,600" gives channels A and B the larger value, 600, and C
         // and D get 0.
         EXPECT_EQ(p.CurrentSetpoint, (std::array<std::int32_t, 4>{600, 600, 0, 0}));
         EXPECT_EQ(p.Controls.Channels[0].SliderPos, 600);
         // The slider stays within its range.
         EXPECT_EQ(p.Controls.Channels[2].SliderPos, 200);
         // The edit box shows the setpoint itself, 0, not the clamped slider value.
         EXPECT_EQ(p.Controls.Channels[2].CurrentEdit, "0");
     }},
    {"IyReadOutWithoutM35TakesTheValuesAsTheyAre",
     Interpreter::Reply,
     "IY",
     "iy 300,400,500,600",
     nullptr,
     {"actual values of current for channel A B C D read: iy 300,400,500,600"},
     [](const CLumatrelDlg& p, const CTabDlg&) {
         // Without the M35 flag the four values go to A to D as they are.
         EXPECT_EQ(p.CurrentSetpoint, (std::array<std::int32_t, 4>{300, 400, 500, 600}));
         EXPECT_EQ(p.Controls.Channels[3].SliderPos, 600);
     }},
    {"IyWithALetterSetsThatChannelOnly",
     Interpreter::Reply,
     "IY G 700",
     "iy G 700",
     nullptr,
     {"Current setting value(s) updated according to: iy G 700"},
     [](const CLumatrelDlg& p, const CTabDlg&) {
         // G names the third channel, as C does; the other channels keep the fixture's 200.
         EXPECT_EQ(p.CurrentSetpoint, (std::array<std::int32_t, 4>{200, 200, 700, 200}));
         EXPECT_EQ(p.Controls.Channels[2].SliderPos, 700);
         EXPECT_EQ(p.Controls.Channels[2].CurrentEdit, "700");
     }},
    {"IyWithAListSetsAllFourMissingOnesZero",
     Interpreter::Reply,
     "IY G 700",
     "iy 700",
     nullptr,
     {"Current setting value(s) updated according to: iy 700"},
     [](const CLumatrelDlg& p, const CTabDlg&) {
         // A list with no letter fills from A onward, and the channels with no value get 0.
         EXPECT_EQ(p.CurrentSetpoint, (std::array<std::int32_t, 4>{700, 0, 0, 0}));
     }},
    {"IyListAfterSettingAppliesTheM35Rule",
     Interpreter::Reply,
     "IY 500",
     "iy 500,900,0,0",
     [](CLumatrelDlg& p, CTabDlg&) { p.IsM35 = true; },
     {"Current setting value(s) updated according to: iy 500,900,0,0"},
     [](const CLumatrelDlg& p, const CTabDlg&) {
         // The M35 rule also applies after a setting: A and B both get the larger of 500 and 900.
         EXPECT_EQ(p.CurrentSetpoint, (std::array<std::int32_t, 4>{900, 900, 0, 0}));
     }},
    {"IyToADefaultCommandChangesNothing",
     Interpreter::Reply,
     "IY E 500 W",
     "iy E 500",
     nullptr,
     {"Default value(s) of current set for channel(s): iy E 500"},
     [](const CLumatrelDlg& p, const CTabDlg&) {
         // A command ending in " W" sets defaults, so the reply is only logged and every setpoint
         // keeps 200.
         EXPECT_EQ(p.CurrentSetpoint, (std::array<std::int32_t, 4>{200, 200, 200, 200}));
     }},
    {"IdSetsTheDeviceId",
     Interpreter::Reply,
     "ID",
     "id 7",
     nullptr,
     {"Device ID set: id 7"},
     [](const CLumatrelDlg& p, const CTabDlg&) {
         EXPECT_EQ(p.DeviceIdText, "7");
         // The dialog control mirrors the stored text.
         EXPECT_EQ(p.Controls.DeviceId, "7");
     }},
    {"IdIgnoresTheStatusPart",
     Interpreter::Reply,
     "ID",
     "id 7;er 0",
     nullptr,
     {"++ Error: Code 0, \"no error state\"", "Device ID set: id 7;er 0"},
     [](const CLumatrelDlg& p, const CTabDlg&) { EXPECT_EQ(p.DeviceIdText, "7"); }},
    {"MoSetLogsTheModeThenThePowerOnNotice",
     Interpreter::Reply,
     "MO 2",
     "mo 2",
     [](CLumatrelDlg& p, CTabDlg&) { p.OperatingModeText = "Commmand-Mode"; },
     {"Operation mode set to: PWM Controlled-Mode",
      "New operation mode will come into effect after next power on!"},
     [](const CLumatrelDlg& p, const CTabDlg&) {
         // The arranged text is replaced, and mode 2 checks the third of the four mode boxes.
         EXPECT_EQ(p.OperatingMode, 2);
         EXPECT_EQ(p.OperatingModeText, "PWM controlled");
         EXPECT_EQ(p.Controls.OperatingMode, "PWM controlled");
         EXPECT_EQ(p.Controls.OperatingModeChecked,
                   (std::array<bool, 4>{false, false, true, false}));
     }},
    {"MoRefusedShowsTheModeTheUnitKept",
     Interpreter::Reply,
     "MO 9",
     "mo 0;er 102",
     [](CLumatrelDlg& p, CTabDlg&) { p.OperatingMode = 2; },
     {kErr102, "Operation mode set to: Bulb-Mode",
      "New operation mode will come into effect after next power on!"},
     [](const CLumatrelDlg& p, const CTabDlg&) {
         // The reply's "mo 0", not the refused 9 or the arranged 2, decides what is shown: bulb
         // mode with the first box checked.
         EXPECT_EQ(p.Controls.OperatingMode, "bulb mode");
         EXPECT_EQ(p.Controls.OperatingModeChecked,
                   (std::array<bool, 4>{true, false, false, false}));
     }},
    {"MoQueryOfAnUnknownModeIsUndefinedAndCommandMode",
     Interpreter::Reply,
     "MO",
     "mo 7",
     [](CLumatrelDlg& p, CTabDlg&) { p.OperatingMode = 3; },
     {"Resp: mo 7, Current operation mode is: undefined"},
     [](const CLumatrelDlg& p, const CTabDlg&) { EXPECT_EQ(p.OperatingMode, 1); }},
    {"MoQueryOfBulbMode",
     Interpreter::Reply,
     "MO",
     "mo 0",
     nullptr,
     {"Resp: mo 0, Current operation mode is: Bulb-Mode"},
     [](const CLumatrelDlg& p, const CTabDlg&) { EXPECT_EQ(p.OperatingMode, 0); }},
    {"MoQueryOfAnalogModeCutsTheStatusPart",
     Interpreter::Reply,
     "MO",
     "mo 3;er 0",
     nullptr,
     {"++ Error: Code 0, \"no error state\"",
      "Resp: mo 3, Current operation mode is: Analog Controlled-Mode"},
     [](const CLumatrelDlg& p, const CTabDlg&) { EXPECT_EQ(p.OperatingMode, 3); }},
    {"TeKeepsTheSignOfANegativeReading",
     Interpreter::Reply,
     "TE",
     "te 31-28,-5-20,,",
     [](CLumatrelDlg& p, CTabDlg&) {
         // Set to "1" so that readings the reply leaves empty show up as emptied.
         p.TemperatureText = {"1", "1", "1", "1"};
     },
     {"Temperatures values updatetd: te 31-28,-5-20,,"},
     [](const CLumatrelDlg& p, const CTabDlg&) {
         // Each "a-b" pair splits into page temperature a and module temperature b at the dash
         // after the first number, so "-5-20" keeps its sign: -5 and 20. Empty fields give empty
         // texts.
         EXPECT_EQ(p.TemperatureText, (std::array<std::string, 4>{"31", "-5", "", ""}));
         EXPECT_EQ(p.TesselTemperatureText, (std::array<std::string, 4>{"28", "20", "", ""}));
     }},
    {"VtScalesTheLedReadings",
     Interpreter::Reply,
     "VT",
     "vt 24000,0,1000,0,0,0",
     nullptr,
     {"Voltages updated: vt 24000,0,1000,0,0,0"},
     [](const CLumatrelDlg& p, const CTabDlg&) {
         // The first two fields are input and analog voltage, taken as text. The next four are
         // per-channel readings, each multiplied by 18.4 and truncated, so 1000 gives 18400 and 0
         // gives 0.
         EXPECT_EQ(p.InputVoltageText, "24000");
         EXPECT_EQ(p.AnalogVoltageText, "0");
         EXPECT_EQ(p.VoltageText, (std::array<std::string, 4>{"18400", "0", "0", "0"}));
     }},
    {"VtSummaryShowsTheWholeReply",
     Interpreter::Reply,
     "VT",
     "vt 1,2,3,4,5,6;er 204",
     nullptr,
     {"++ Error: Code 204, \"warning temperature exeeds limits\"",
      "Voltages updated: vt 1,2,3,4,5,6;er 204"},
     [](const CLumatrelDlg& p, const CTabDlg&) { EXPECT_EQ(p.VoltageText[3], "110"); }},
    {"ErZeroIsTheUnitsState",
     Interpreter::Reply,
     "ER",
     "er 0",
     nullptr,
     {"RKM5: Code 0, \"no error state\""},
     nullptr},
    {"ErOtherCodeIsAnError",
     Interpreter::Reply,
     "ER",
     "er 205",
     nullptr,
     {"++ Error: Code 205, \"maximum temperature exeeded\""},
     nullptr},
    {"IpStatic",
     Interpreter::Reply,
     "IP",
     "ip M 192.168.1.20",
     nullptr,
     {"static IP-Address: 192.168.1.20"},
     nullptr},
    {"IpDhcp",
     Interpreter::Reply,
     "IP",
     "ip D 10.0.0.7",
     nullptr,
     {"DHCP IP-Address: 10.0.0.7"},
     nullptr},
    {"IpOtherKind",
     Interpreter::Reply,
     "IP",
     "ip X 10.0.0.7",
     nullptr,
     {"IP-Address: 10.0.0.7"},
     nullptr},
    {"LcOfOneChannelSetsItsBoxOnly",
     Interpreter::Reply,
     "LC E 1",
     "lc E 1",
     nullptr,
     {"Switch LC on/off: lc E 1"},
     [](const CLumatrelDlg& p, const CTabDlg&) { EXPECT_EQ(SwitchBoxes(p), "1000"); }},
    {"LcOfOneChannelByItsOtherLetterClearsItsBox",
     Interpreter::Reply,
     "LC C 0",
     "lc C 0",
     [](CLumatrelDlg& p, CTabDlg&) { SetSwitchBoxes(p, "1111"); },
     {"Switch LC on/off: lc C 0"},
     [](const CLumatrelDlg& p, const CTabDlg&) { EXPECT_EQ(SwitchBoxes(p), "1101"); }},
    {"LcOfAllChannelsSetsEveryBox",
     Interpreter::Reply,
     "LC 1",
     "lc 1",
     [](CLumatrelDlg& p, CTabDlg&) { SetSwitchBoxes(p, "0100"); },
     {"Switch LC on/off: lc 1"},
     [](const CLumatrelDlg& p, const CTabDlg&) { EXPECT_EQ(SwitchBoxes(p), "1111"); }},
    {"LcRefusedWithoutAStateLeavesTheBoxes",
     Interpreter::Reply,
     "LC E 7",
     "lc;er 101",
     [](CLumatrelDlg& p, CTabDlg&) { SetSwitchBoxes(p, "1010"); },
     {"++ Error: Code 101, \"unknown parameter\"", "Switch LC on/off: lc;er 101"},
     [](const CLumatrelDlg& p, const CTabDlg&) { EXPECT_EQ(SwitchBoxes(p), "1010"); }},
    {"LcWithAStateOutsideOnAndOffLeavesTheBoxes",
     Interpreter::Reply,
     "LC F 2",
     "lc F 2",
     [](CLumatrelDlg& p, CTabDlg&) { SetSwitchBoxes(p, "0110"); },
     {"Switch LC on/off: lc F 2"},
     [](const CLumatrelDlg& p, const CTabDlg&) { EXPECT_EQ(SwitchBoxes(p), "0110"); }},
    {"SdLogsOnly",
     Interpreter::Reply,
     "SD 1",
     "sd 1",
     nullptr,
     {"Activate Shutdown Input: sd 1"},
     nullptr},
    {"FaLogsOnly", Interpreter::Reply, "FA", "fa 3", nullptr, {"Control Flags A: fa 3"}, nullptr},
    {"FbLogsOnly", Interpreter::Reply, "FB", "fb 0", nullptr, {"Control Flags B: fb 0"}, nullptr},
    {"FcLogsOnly", Interpreter::Reply, "FC", "fc 1", nullptr, {"Control Flags C: fc 1"}, nullptr},
    {"StLogsOnly",
     Interpreter::Reply,
     "ST A",
     "st 60,80",
     nullptr,
     {"set temperature limits: st 60,80"},
     nullptr},
    {"SvLogsOnly",
     Interpreter::Reply,
     "SV",
     "sv 20000,30000",
     nullptr,
     {"set voltage limits: sv 20000,30000"},
     nullptr},

    {"TemperatureReplySetsEightTextsSilently",
     Interpreter::Temperature,
     "TE",
     "te 31-28,30-27,29-26,35-30",
     nullptr,
     {},
     [](const CLumatrelDlg& p, const CTabDlg&) {
         // Four pairs fill all eight texts, and this entry point logs nothing when the reply is
         // good.
         EXPECT_EQ(p.TemperatureText, (std::array<std::string, 4>{"31", "30", "29", "35"}));
         EXPECT_EQ(p.TesselTemperatureText, (std::array<std::string, 4>{"28", "27", "26", "30"}));
     }},
    {"TemperatureReplyOfOneChannelEmptiesTheOthers",
     Interpreter::Temperature,
     "TE",
     "te 31-28",
     [](CLumatrelDlg& p, CTabDlg&) {
         // Prefilled so the check shows that channels missing from the reply are emptied.
         p.TemperatureText = {"1", "1", "1", "1"};
     },
     {},
     [](const CLumatrelDlg& p, const CTabDlg&) {
         // A single pair fills channel A only and empties B to D in both arrays.
         EXPECT_EQ(p.TemperatureText, (std::array<std::string, 4>{"31", "", "", ""}));
         EXPECT_EQ(p.TesselTemperatureText, (std::array<std::string, 4>{"28", "", "", ""}));
     }},
    {"TemperatureNegativeTesselReading",
     Interpreter::Temperature,
     "TE",
     "te 31--5,0-0,1-1,2-2",
     nullptr,
     {},
     [](const CLumatrelDlg& p, const CTabDlg&) { EXPECT_EQ(p.TesselTemperatureText[0], "-5"); }},
    {"TemperatureEmptyReply",
     Interpreter::Temperature,
     "TE",
     "",
     nullptr,
     {"++ Error: Invalid or no response from device"},
     nullptr},
    {"TemperatureUpperCaseTokenIsWrong",
     Interpreter::Temperature,
     "TE",
     "TE 31-28",
     [](CLumatrelDlg& p, CTabDlg&) { p.TemperatureText[0] = "20"; },
     {"Wrong response to TE command: TE 31-28"},
     [](const CLumatrelDlg& p, const CTabDlg&) { EXPECT_EQ(p.TemperatureText[0], "20"); }},
    {"TemperatureVantelmarkReply",
     Interpreter::Temperature,
     "TE",
     "Vantelmark x;note 1",
     nullptr,
     {"** Vantelmark x ** note 1 **"},
     nullptr},
    {"TemperatureStatusPartLoggedAndReadingsTaken",
     Interpreter::Temperature,
     "TE",
     "te 31-28,30-27,29-26,35-30;er 205",
     nullptr,
     {"++ Error: Code 205, \"maximum temperature exeeded\""},
     [](const CLumatrelDlg& p, const CTabDlg&) { EXPECT_EQ(p.TesselTemperatureText[3], "30"); }},
    {"VoltageReplySetsAllReadingsSilently",
     Interpreter::Voltage,
     "VT",
     "vt 24100,3300,1000,950.5,0,12",
     nullptr,
     {},
     [](const CLumatrelDlg& p, const CTabDlg&) {
         // 950.5 times 18.4 is 17489.2 and 12 times 18.4 is 220.8, so the fraction is cut off:
         // 17489 and 220.
         EXPECT_EQ(p.InputVoltageText, "24100");
         EXPECT_EQ(p.AnalogVoltageText, "3300");
         EXPECT_EQ(p.VoltageText, (std::array<std::string, 4>{"18400", "17489", "0", "220"}));
     }},
    {"VoltageStatusPartLoggedAndReadingsTaken",
     Interpreter::Voltage,
     "VT",
     "vt 24100,3300,1000,1000,1000,1000;er 204",
     nullptr,
     {"++ Error: Code 204, \"warning temperature exeeds limits\""},
     [](const CLumatrelDlg& p, const CTabDlg&) {
         EXPECT_EQ(p.InputVoltageText, "24100");
         // Each 1000 gives 18400 even though a status part follows.
         EXPECT_EQ(p.VoltageText, (std::array<std::string, 4>{"18400", "18400", "18400", "18400"}));
     }},
    {"VoltageMissingValuesGiveEmptyTextsAndZeroMillivolts",
     Interpreter::Voltage,
     "VT",
     "vt 24100",
     nullptr,
     {},
     [](const CLumatrelDlg& p, const CTabDlg&) {
         // Missing values give an empty analog text, but the per-channel readings become "0", not
         // empty.
         EXPECT_EQ(p.InputVoltageText, "24100");
         EXPECT_EQ(p.AnalogVoltageText, "");
         EXPECT_EQ(p.VoltageText, (std::array<std::string, 4>{"0", "0", "0", "0"}));
     }},
    {"VoltageEmptyReply",
     Interpreter::Voltage,
     "VT",
     "",
     nullptr,
     {"Syntax: Command-Token not found"},
     nullptr},
    {"VoltageOtherTokenIsWrong",
     Interpreter::Voltage,
     "VT",
     "te 1-2",
     [](CLumatrelDlg& p, CTabDlg&) { p.InputVoltageText = "1"; },
     {"Wrong response to VT command: te 1-2"},
     [](const CLumatrelDlg& p, const CTabDlg&) { EXPECT_EQ(p.InputVoltageText, "1"); }},
    {"VoltageVantelmarkWithoutVtToken",
     Interpreter::Voltage,
     "VT",
     "Vantelmark RKM5",
     nullptr,
     {"** Vantelmark RKM5 **  **"},
     nullptr},
};

class Replies : public testing::TestWithParam<ReplyRow> {};

TEST_P(Replies, SetMembersAndLog) {
    // Each run builds a fresh fixture, so no row sees state left by another.
    const ReplyRow& row = GetParam();
    ReplyFixture fx;
    if (row.Arrange) {
        row.Arrange(fx.page, fx.system);
    }
    // Lines logged while the fixture was built or arranged are left out of the comparison.
    const std::size_t before = fx.LogSize();
    fx.Run(row.Kind, row.Command, row.Reply);
    EXPECT_EQ(fx.LogSince(before), row.Log);
    if (row.Check) {
        row.Check(fx.page, fx.system);
    }
}

// Names each instance by its row's Name rather than its index.
INSTANTIATE_TEST_SUITE_P(Rows, Replies, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<ReplyRow>& info) {
                             return std::string(info.param.Name);
                         });

// Everything from the first marker on is replaced by the marker and the new key padded to four
// digits, so "42" becomes "0042" and a second marker is dropped; the image is kept.
TEST(ChangeModuleKey, RetitlingCutsAtTheFirstMarkerOrReplacesTheWholeTitle) {
    ReplyFixture fx;
    fx.system.TabCtrl.SetItem(0, "NC:10001 TesselSerNr:0001 TesselSerNr:0002", 0);
    fx.page.ChangeModuleKey("1", "42");
    EXPECT_EQ(fx.system.TabCtrl.Items[0].Title, "NC:10001 TesselSerNr:0042");
    EXPECT_EQ(fx.system.TabCtrl.Items[0].Image, 0);

    // With no marker in the title, the whole title is replaced, and "12345", longer than four
    // digits, is kept whole.
    fx.system.TabCtrl.SetItem(0, "no marker", 1);
    fx.page.ChangeModuleKey("42", "12345");
    EXPECT_EQ(fx.system.TabCtrl.Items[0].Title, "TesselSerNr:12345");
}

TEST(ChangeModuleKey, OnlyTheFirst255CharactersOfTheTitleCount) {
    ReplyFixture fx;
    // The marker lies beyond what is read of the title, so no marker is found and the title
    // read goes as a whole.
    fx.system.TabCtrl.SetItem(0, std::string(255, 'x') + "TesselSerNr:0001", 1);
    fx.page.ChangeModuleKey("1", "2");
    EXPECT_EQ(fx.system.TabCtrl.Items[0].Title, "TesselSerNr:0002");

    // With 254 characters before it, only the marker's first letter falls inside the part that is
    // read, which is no match, so the whole title is replaced.
    fx.system.TabCtrl.SetItem(0, std::string(254, 'x') + "TesselSerNr:0002", 1);
    fx.page.ChangeModuleKey("2", "3");
    EXPECT_EQ(fx.system.TabCtrl.Items[0].Title, "TesselSerNr:0003");

    // 243 characters plus the 12 of the marker make exactly 255, so the marker is found and the
    // prefix before it kept.
    fx.system.TabCtrl.SetItem(0, std::string(243, 'x') + "TesselSerNr:0003", 1);
    fx.page.ChangeModuleKey("3", "4");
    EXPECT_EQ(fx.system.TabCtrl.Items[0].Title, std::string(243, 'x') + "TesselSerNr:0004");
}

// A page with no system window and no tab still updates its group serial from the new key.
TEST(ChangeModuleKey, WithoutASystemWindowOnlyTheGroupChanges) {
    FakeServices services;
    CLumatrelDlg page(services.Services());
    page.ChangeModuleKey("201", "305");
    EXPECT_EQ(page.TesselGroupSerNr, 305);
}

// Passing 1 as the last argument writes each line to InfoFile, ended by a newline, in the same
// order as the page log: the status line comes first.
TEST(InterpretReply, ReportsToTheCallersLogTarget) {
    ReplyFixture fx;
    std::FILE* info = std::tmpfile();
    ASSERT_NE(info, nullptr);
    fx.page.InfoFile = info;
    fx.page.InterpretReply("mo 1;er 0", "MO 1", 1);
    std::rewind(info);
    // Reads at most 256 bytes, then shrinks the string to the count actually read.
    std::string written(256, '\0');
    written.resize(std::fread(written.data(), 1, written.size(), info));
    // Cleared before fclose so the page holds no closed handle.
    fx.page.InfoFile = nullptr;
    std::fclose(info);
    EXPECT_EQ(written, "++ Error: Code 0, \"no error state\"\n"
                       "Operation mode set to: Commmand-Mode\n"
                       "New operation mode will come into effect after next power on!\n");
}

} // namespace
