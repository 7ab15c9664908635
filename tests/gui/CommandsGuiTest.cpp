// Every menu item and toolbar button of the system window and the unit page, chosen through
// the real widget, with what it must make happen: the frames the simulated unit received, or
// what the person was shown or asked.
#include "GuiRig.h"
#include "support/LogLines.h"
#include "support/TempFolder.h"
#include "unit/CLumatrelDlg.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListView>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Picks which of the four widget groups a row reaches its command through: the unit page's menu
// bar or toolbar, or the system window's menu bar or toolbar.
enum class Where { PageMenu, PageToolbar, SystemMenu, SystemToolbar };

// Declared ahead so the row's hooks can take a Commands&, because the fixture itself derives from
// WithParamInterface<CommandCase> and needs the row type first.
class Commands;

// One table row: where the command is chosen, how its widget is found, what is set up before the
// click and what is checked after it.
struct CommandCase {
    const char* name;
    Where where;
    // Only the two menu places read this; toolbar rows pass an empty string.
    const char* item; // the menu item's text
    // Only the two toolbar places read this; menu rows pass 0.
    int button;       // the toolbar button's position
    // When false, the page is aimed at the simulated unit over TCP and then switched to RS232, so
    // it starts with no link.
    bool connected;   // page 0 is connected to the simulated unit first
    // May be null; it runs before the frames are cleared, so anything it makes the unit receive is
    // not part of the check.
    std::function<void(Commands&)> before;
    // Runs after the click and one round of event processing; it reads the state the fixture
    // gathered.
    std::function<void(Commands&)> check;
};

// gtest finds this overload by argument-dependent lookup, so a failing row is printed as its name
// rather than as raw bytes.
void PrintTo(const CommandCase& row, std::ostream* os) {
    *os << row.name;
}

// Binary mode keeps line endings as written; a file that cannot be opened yields an empty string,
// because streaming its empty buffer copies nothing.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A whole-line match: a frame such as "VR 1" does not count as "VR".
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

using Frames = std::vector<std::string>;

// Page 0 is the unit under test, `unit` is the simulated unit it talks to, and `temp` holds the
// files that file prompts are answered with.
class Commands : public Gui, public ::testing::WithParamInterface<CommandCase> {
public:
    CLumatrelDlg& Unit() { return Page(0); }
    // Frames the simulated unit got since it was last cleared; the test clears them just before
    // the click.
    Frames Received() const { return unit.Received(); }
    // The leading :: reaches the free helper from LogLines.h; unqualified, the name would find
    // this member and call itself.
    bool Logged(const std::string& line) { return ::Logged(Unit(), line); }
    std::string Path(const std::string& name) const { return (temp.Path() / name).string(); }
    // Queues a path as the answer to the next file prompt; answers are used in the order they were
    // queued.
    void Answer(const std::string& path) { fs.prompter.FileAnswers.push_back(path); }
    // Sets the address only and does not connect; the rows that connect through a menu item or
    // button rely on this.
    void PointAtUnit() {
        Unit().SelectedIf = "TCP";
        Unit().IpAdr = "127.0.0.1";
        Unit().IpPort = unit.server.Port();
    }

    LocalUnit unit;
    TempFolder temp;
    // Log size taken just before the click, so a check can tell whether the command logged
    // anything.
    std::size_t logBefore = 0;
    // Message count taken just before the click, for the same comparison on messages shown to the
    // person.
    std::size_t messagesBefore = 0;
};

// For each row, page 0 is either connected or left unconnected, the row's setup runs, and events
// are flushed and the page synced so menus and buttons are enabled for that state, then the
// command is chosen through its real widget.
TEST_P(Commands, DoesWhatItsLabelSays) {
    const CommandCase& row = GetParam();
    Start();
    if (row.connected) {
        Connect(0, unit);
    } else {
        PointAtUnit();
        // RS232 is set after PointAtUnit, so the page holds the TCP address but starts on the
        // other interface.
        Unit().SelectedIf = "RS232";
    }
    if (row.before) {
        row.before(*this);
    }
    QApplication::processEvents();
    // Syncs the shown page after the setup, so the enabled state of items and buttons reflects
    // what the setup changed.
    Shown().SyncNow();
    // Connecting sends frames of its own, such as VR and MO; clearing here leaves only what the
    // click causes.
    unit.unit.ClearReceivedCommands();
    logBefore = Unit().Controls.LogEntries.size();
    messagesBefore = fs.prompter.Messages.size();
    switch (row.where) {
    case Where::PageMenu:
    case Where::SystemMenu: {
        QMenuBar* bar = row.where == Where::PageMenu ? Shown().Menus() : window->Menus();
        QAction* action = Action(bar, QString::fromUtf8(row.item));
        ASSERT_NE(action, nullptr) << row.item;
        // A disabled QAction ignores trigger(), so without this check a disabled item would pass
        // as a command that does nothing.
        ASSERT_TRUE(action->isEnabled()) << row.item;
        action->trigger();
        break;
    }
    case Where::PageToolbar:
    case Where::SystemToolbar: {
        QToolBar* toolbar = row.where == Where::PageToolbar ? Shown().Toolbar() : window->Toolbar();
        // Found by position, so reordering the toolbar changes which command each toolbar row
        // reaches.
        QToolButton* button = ToolbarButton(toolbar, row.button);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled()) << "button " << row.button;
        // A real mouse click: a disabled button would swallow it, which the assertion above rules
        // out.
        QTest::mouseClick(button, Qt::LeftButton);
        break;
    }
    }
    // Lets queued work from the command finish before the row's check reads the result.
    QApplication::processEvents();
    row.check(*this);
}

// Equality is checked, so all four frames must arrive in this order, channel E first, each with 1.
const Frames kAllOn = {"LC E 1", "LC F 1", "LC G 1", "LC H 1"};
const Frames kAllOff = {"LC E 0", "LC F 0", "LC G 0", "LC H 0"};

// What the rows check, shared by a menu item and the toolbar button that gives the same
// command.
void ConnectsTheUnit(Commands& t) {
    // Stops this check when the page has no link, since the frames below would then say nothing
    // about this connection.
    ASSERT_NE(t.Unit().Link, nullptr);
    // Only checks that VR and MO were among the frames; their order and any other frames are not
    // checked.
    EXPECT_TRUE(Contains(t.Received(), "VR"));
    EXPECT_TRUE(Contains(t.Received(), "MO"));
}
void DisconnectsTheUnit(Commands& t) {
    EXPECT_EQ(t.Unit().Link, nullptr);
    // Exactly one frame, LC 0, is expected on the way out, and nothing else.
    EXPECT_EQ(t.Received(), Frames{"LC 0"});
    EXPECT_TRUE(t.Logged(">> Info: Disconnect complete"));
}
void SwitchesAllOn(Commands& t) {
    EXPECT_EQ(t.Received(), kAllOn);
}
void SwitchesAllOff(Commands& t) {
    EXPECT_EQ(t.Received(), kAllOff);
}
void ClearsTheLog(Commands& t) {
    EXPECT_TRUE(t.Unit().Controls.LogEntries.empty());
    // Both the stored entries and the list view's model must be empty, so the view cannot keep
    // stale rows.
    EXPECT_EQ(t.Shown().LogView()->model()->rowCount(), 0);
}
void SavesTheLog(Commands& t) {
    // Exactly one file prompt; its answer is the path queued by BeforeSavingTheLog.
    ASSERT_EQ(t.fs.prompter.FileRequests.size(), 1u);
    // The saved file must contain the log's start line.
    EXPECT_NE(ReadText(t.Path("log.txt")).find("*** Start Lumatrel"), std::string::npos);
}
void BeforeSavingTheLog(Commands& t) {
    t.Answer(t.Path("log.txt"));
}
void StopsTemperatureMonitoring(Commands& t) {
    EXPECT_EQ(t.Unit().MonitorTemperature, 0);
    EXPECT_FALSE(t.Unit().Timers().IsTimerRunning(1));
}
void StopsVoltageMonitoring(Commands& t) {
    EXPECT_EQ(t.Unit().MonitorVoltage, 0);
    EXPECT_FALSE(t.Unit().Timers().IsTimerRunning(2));
}
void StopsErrorMonitoring(Commands& t) {
    EXPECT_EQ(t.Unit().MonitorError, 0);
    EXPECT_FALSE(t.Unit().Timers().IsTimerRunning(3));
}
void AddsAUnit(Commands& t) {
    // Rows that add a unit start with one unit, so both the count and the tab bar go to 2.
    EXPECT_EQ(t.system->UnitCount, 2);
    EXPECT_EQ(t.window->TabBar()->count(), 2);
}
void BeforeRemoving(Commands& t) {
    // Brings the system to two units, so removing one leaves 1 and the page under test still
    // exists.
    t.system->AddUnit();
}
void RemovesTheSelectedUnit(Commands& t) {
    EXPECT_EQ(t.system->UnitCount, 1);
    EXPECT_EQ(t.window->TabBar()->count(), 1);
}
void RefusesConnectAllWithoutConfiguration(Commands& t) {
    // Rows using this start unconnected with no configuration loaded: the only thing expected is
    // this one message, and nothing is sent.
    EXPECT_EQ(t.fs.prompter.Messages, Frames{"no Config loaded --> no connect all possible"});
    EXPECT_TRUE(t.Received().empty());
}
void DisconnectsAll(Commands& t) {
    EXPECT_EQ(t.Unit().Link, nullptr);
    EXPECT_EQ(t.Received(), Frames{"LC 0"});
}
void BeforeLeavingTheModuleView(Commands& t) {
    // Switches to the module view first, so choosing the unit view has a change to make; the
    // assertion stops the row if the switch failed.
    t.system->ShowModuleView();
    ASSERT_EQ(t.system->ViewMode, 1);
}
void ShowsTheUnitView(Commands& t) {
    EXPECT_EQ(t.system->ViewMode, 0);
    EXPECT_EQ(t.window->TabBar()->count(), 1);
    EXPECT_TRUE(t.system->Controls.UnitViewChecked);
}
void ShowsTheModuleView(Commands& t) {
    EXPECT_EQ(t.system->ViewMode, 1);
    EXPECT_TRUE(t.system->Controls.ModuleViewChecked);
    EXPECT_EQ(t.window->TabBar()->count(), 4) << "one tab per channel with a module";
}
void BeforeChangingTheMode(Commands& t) {
    // Queues one yes, for the question the mode change asks.
    t.fs.prompter.YesNoAnswers = {true};
}
// Builds a check for one target mode. For example, mode 2 expects exactly the queued question,
// exactly the frame "MO 2", and OperatingMode 2 afterwards.
std::function<void(Commands&)> ChangesTheModeTo(int mode, const char* question) {
    return [mode, question](Commands& t) {
        EXPECT_EQ(t.fs.prompter.Questions, Frames{question});
        EXPECT_EQ(t.Received(), Frames{"MO " + std::to_string(mode)});
        EXPECT_EQ(t.Unit().OperatingMode, mode);
    };
}

// gtest test names must be unique within each suite and made of letters, digits and underscores,
// and the generator uses each row's name. A test is reported as, for example,
// UnitPageMenu/Commands.DoesWhatItsLabelSays/Connect.
INSTANTIATE_TEST_SUITE_P(
    UnitPageMenu, Commands,
    ::testing::Values(
        CommandCase{"Connect", Where::PageMenu, "Connect\tCtrl+C", 0, false,
                    [](Commands& t) { t.PointAtUnit(); }, ConnectsTheUnit},
        CommandCase{"Disconnect", Where::PageMenu, "Disconnect\tCtrl+D", 0, true, nullptr,
                    DisconnectsTheUnit},
        CommandCase{"TcpIp", Where::PageMenu, "TCP/IP", 0, false, nullptr,
                    [](Commands& t) {
                        EXPECT_EQ(t.Unit().SelectedIf, "TCP");
                        // The row starts unconnected, so switching the interface sends nothing.
                        EXPECT_TRUE(t.Received().empty());
                    }},
        CommandCase{"Rs232", Where::PageMenu, "RS232/USB/RS485", 0, true, nullptr,
                    [](Commands& t) {
                        EXPECT_EQ(t.Unit().SelectedIf, "RS232");
                        // Switching the interface while connected keeps the existing link.
                        EXPECT_NE(t.Unit().Link, nullptr) << "nothing is disconnected";
                    }},
        CommandCase{"Configure", Where::PageMenu, "Configure", 0, true, nullptr,
                    [](Commands& t) {
                        // The Configure item runs one dialog; the page then logs that the TCP
                        // dialog was cancelled.
                        EXPECT_EQ(t.fs.dialogs.Runs, 1);
                        EXPECT_TRUE(t.Logged(">> TCP config dialog canceled"));
                    }},
        CommandCase{"SaveLog", Where::PageMenu, "Save log window to file", 0, true,
                    BeforeSavingTheLog, SavesTheLog},
        CommandCase{"ClearLog", Where::PageMenu, "Clear log window", 0, true, nullptr,
                    ClearsTheLog},
        CommandCase{"RunCommandFile", Where::PageMenu, "Run command sequence from file", 0, true,
                    [](Commands& t) {
                        // CRLF lines; the line starting with // is skipped, so of the three lines
                        // only TE and VR are sent, in file order.
                        std::ofstream(t.Path("commands.txt")) << "TE\r\n// VT\r\nVR\r\n";
                        t.Answer(t.Path("commands.txt"));
                    },
                    [](Commands& t) {
                        EXPECT_EQ(t.Received(), (Frames{"TE", "VR"}));
                    }},
        CommandCase{"HideLog", Where::PageMenu, "Hide log window", 0, true, nullptr,
                    [](Commands& t) {
                        // Synced again so the view's visibility follows the flag the command set.
                        t.Shown().SyncNow();
                        EXPECT_FALSE(t.Shown().LogView()->isVisibleTo(&t.Shown()));
                        EXPECT_TRUE(t.Unit().Controls.HideLogWindowChecked);
                    }},
        CommandCase{"AutomaticAssignmentItemSwitchesToManual", Where::PageMenu,
                    "Use automatic channel assignment", 0, true, nullptr,
                    [](Commands& t) { EXPECT_EQ(t.Unit().ChannelAssignment, 1); }},
        CommandCase{"ManualAssignment", Where::PageMenu, "Use manual channel assignment", 0, true,
                    nullptr, [](Commands& t) { EXPECT_EQ(t.Unit().ChannelAssignment, 1); }},
        CommandCase{"ChannelMapConfiguration", Where::PageMenu,
                    "Manual channel assignment configuration", 0, true, nullptr,
                    [](Commands& t) { EXPECT_EQ(t.fs.dialogs.Runs, 1); }},
        CommandCase{"AllChannelsOn", Where::PageMenu, "All channels On\tF5", 0, true, nullptr,
                    SwitchesAllOn},
        CommandCase{"AllChannelsOff", Where::PageMenu, "All channels Off\tF6", 0, true, nullptr,
                    SwitchesAllOff},
        CommandCase{"CommandMode", Where::PageMenu, "&Command-Mode", 0, true,
                    [](Commands& t) {
                        // Puts the page in mode 2 and refreshes its menu, so the Command-Mode item
                        // is chosen from another mode; the check then expects mode 1.
                        t.Unit().OperatingMode = 2;
                        t.Unit().RefreshMenuAndToolbar();
                        BeforeChangingTheMode(t);
                    },
                    ChangesTheModeTo(1, "Do you really want to change RKM5 operating mode to "
                                        "Command Mode ?")},
        CommandCase{"BulbMode", Where::PageMenu, "Bulb-Mode", 0, true, BeforeChangingTheMode,
                    ChangesTheModeTo(0, "Do you really want to change RKM5 operating mode to "
                                        "Bulb Mode ?")},
        CommandCase{"PwmMode", Where::PageMenu, "PWM Controlled", 0, true, BeforeChangingTheMode,
                    ChangesTheModeTo(2, "Do you really want to change RKM5 operating mode to "
                                        "Mode PWM Controlled ?")},
        CommandCase{"AnalogModeAnsweredNo", Where::PageMenu, "Analog Controlled", 0, true, nullptr,
                    [](Commands& t) {
                        // No yes answer is queued for this row: the question is still asked,
                        // nothing is sent, and the mode stays at 1.
                        EXPECT_EQ(t.fs.prompter.Questions,
                                  Frames{"Do you really want to change RKM5 operating mode to "
                                         "Mode Analog Controlled?"});
                        EXPECT_TRUE(t.Received().empty());
                        EXPECT_EQ(t.Unit().OperatingMode, 1);
                    }},
        CommandCase{"MonitorTemperature", Where::PageMenu, "Temperature", 0, true, nullptr,
                    StopsTemperatureMonitoring},
        CommandCase{"MonitorVoltage", Where::PageMenu, "Voltage", 0, true, nullptr,
                    StopsVoltageMonitoring},
        CommandCase{"MonitorError", Where::PageMenu, "Error", 0, true, nullptr,
                    StopsErrorMonitoring}),
    [](const auto& info) { return std::string(info.param.name); });

// Buttons are reached by position from 0 to 9; the last row covers the tenth button.
INSTANTIATE_TEST_SUITE_P(
    UnitPageToolbar, Commands,
    ::testing::Values(
        CommandCase{"Connect", Where::PageToolbar, "", 0, false,
                    [](Commands& t) { t.PointAtUnit(); }, ConnectsTheUnit},
        CommandCase{"Disconnect", Where::PageToolbar, "", 1, true, nullptr, DisconnectsTheUnit},
        CommandCase{"AllChannelsOn", Where::PageToolbar, "", 2, true, nullptr, SwitchesAllOn},
        CommandCase{"AllChannelsOff", Where::PageToolbar, "", 3, true, nullptr, SwitchesAllOff},
        CommandCase{"ClearLog", Where::PageToolbar, "", 4, true, nullptr, ClearsTheLog},
        CommandCase{"SaveLog", Where::PageToolbar, "", 5, true, BeforeSavingTheLog, SavesTheLog},
        CommandCase{"MonitorTemperature", Where::PageToolbar, "", 6, true, nullptr,
                    StopsTemperatureMonitoring},
        CommandCase{"MonitorVoltage", Where::PageToolbar, "", 7, true, nullptr,
                    StopsVoltageMonitoring},
        CommandCase{"MonitorError", Where::PageToolbar, "", 8, true, nullptr, StopsErrorMonitoring},
        CommandCase{"TenthButtonIsEnabledAndDoesNothing", Where::PageToolbar, "", 9, true, nullptr,
                    [](Commands& t) {
                        // Shows that the click changed nothing: nothing was sent, the log and
                        // message counts match the snapshots, and the link stays.
                        EXPECT_TRUE(t.Received().empty());
                        EXPECT_EQ(t.Unit().Controls.LogEntries.size(), t.logBefore);
                        EXPECT_EQ(t.fs.prompter.Messages.size(), t.messagesBefore);
                        EXPECT_NE(t.Unit().Link, nullptr);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    SystemMenu, Commands,
    ::testing::Values(
        CommandCase{"StartWithLastConfiguration", Where::SystemMenu,
                    "Start with last configuration", 0, false, nullptr,
                    [](Commands& t) {
                        // The flag is set to 1 and the menu item shows it as checked.
                        EXPECT_EQ(t.system->StartWithLastConfig, 1);
                        EXPECT_TRUE(Gui::Action(t.window->Menus(),
                                                QStringLiteral("Start with last configuration"))
                                        ->isChecked());
                    }},
        CommandCase{"LoadConfiguration", Where::SystemMenu, "Load configuration\tCtrl+L", 0, false,
                    [](Commands& t) {
                        // Count_RKM5=2 makes two tabs; the [interface_Rkm5_1] section is read into
                        // the page at index 1, which takes the address 127.0.0.9.
                        std::ofstream(t.Path("two.ini"))
                            << "[General]\r\nCount_RKM5=2\r\n\r\n[interface_Rkm5_1]\r\n"
                               "UsedIf=TCP\r\nIpAdr=127.0.0.9\r\n";
                        t.Answer(t.Path("two.ini"));
                    },
                    [](Commands& t) {
                        ASSERT_EQ(t.fs.prompter.FileRequests.size(), 1u);
                        EXPECT_EQ(t.fs.prompter.FileRequests[0].Title,
                                  "Select IniFile to Open Config");
                        EXPECT_EQ(t.window->TabBar()->count(), 2);
                        EXPECT_EQ(t.Page(1).IpAdr, "127.0.0.9");
                    }},
        CommandCase{"SaveConfiguration", Where::SystemMenu, "Save configuration\tCtrl+S", 0, true,
                    [](Commands& t) { t.Answer(t.Path("saved.ini")); },
                    [](Commands& t) {
                        // On a connected TCP page, the saved file must hold the single unit count
                        // and the TCP interface.
                        const std::string text = ReadText(t.Path("saved.ini"));
                        EXPECT_NE(text.find("Count_RKM5=1"), std::string::npos);
                        EXPECT_NE(text.find("UsedIf=TCP"), std::string::npos);
                    }},
        CommandCase{"SaveSystemInfo", Where::SystemMenu, "Save system info to file", 0, true,
                    [](Commands& t) { t.Answer(t.Path("info")); },
                    [](Commands& t) {
                        // The prompt suggests systemInfoLog.txt; the answer "info" has no
                        // extension, and the file is read back as info.txt.
                        EXPECT_EQ(t.fs.prompter.FileRequests.at(0).FileName, "systemInfoLog.txt");
                        EXPECT_TRUE(Contains(t.Received(), "VR"));
                        EXPECT_FALSE(ReadText(t.Path("info.txt")).empty());
                    }},
        CommandCase{"ListSystemInfo", Where::SystemMenu, "List system info in Log window", 0, true,
                    nullptr,
                    [](Commands& t) {
                        EXPECT_TRUE(Contains(t.Received(), "VR"));
                        EXPECT_TRUE(Contains(t.Received(), "MO"));
                    }},
        CommandCase{"Exit", Where::SystemMenu, "Exit", 0, true, nullptr,
                    [](Commands& t) {
                        // Exit sets ModalResult to 2, requests the window's exit, writes the
                        // last-configuration file, and sends LC 0 to the connected unit.
                        EXPECT_EQ(t.system->ModalResult, 2);
                        EXPECT_TRUE(t.window->ExitRequested());
                        EXPECT_TRUE(fs::exists(t.fs.LastConfigPath()));
                        EXPECT_EQ(t.Received(), Frames{"LC 0"});
                    }},
        CommandCase{"ConnectAll", Where::SystemMenu, "Connect all\tCtrl+C", 0, false, nullptr,
                    RefusesConnectAllWithoutConfiguration},
        CommandCase{"DisconnectAll", Where::SystemMenu, "Disconnect all\tCtrl+D", 0, true, nullptr,
                    DisconnectsAll},
        CommandCase{"AddUnit", Where::SystemMenu, "Add RKM5 unit\tCtrl+A", 0, false, nullptr,
                    AddsAUnit},
        CommandCase{"RemoveUnit", Where::SystemMenu, "Remove RKM5 unit\tCtrl+R", 0, false,
                    BeforeRemoving, RemovesTheSelectedUnit},
        CommandCase{"AllChannelsOn", Where::SystemMenu, "All channels on\tF5", 0, true, nullptr,
                    SwitchesAllOn},
        CommandCase{"AllChannelsOff", Where::SystemMenu, "All channels off\tF6", 0, true, nullptr,
                    SwitchesAllOff},
        CommandCase{"SetGlobalCurrent", Where::SystemMenu, "Set global LED current", 0, true,
                    nullptr, [](Commands& t) { EXPECT_EQ(t.fs.dialogs.Runs, 1); }},
        CommandCase{"UnitView", Where::SystemMenu, "RKM5 View", 0, true, BeforeLeavingTheModuleView,
                    ShowsTheUnitView},
        CommandCase{"ModuleView", Where::SystemMenu, "Tessel View", 0, true, nullptr,
                    ShowsTheModuleView},
        CommandCase{"Manual", Where::SystemMenu, "Manual RKM5", 0, false, nullptr,
                    [](Commands& t) {
                        // Accepts either outcome: the manual in the working folder is opened
                        // first, then the installed one, and if neither exists, one message naming
                        // both paths.
                        const std::string path =
                            (fs::current_path() / CTabDlg::ManualFileName).string();
                        const std::string& installed = t.system->InstalledManualPath;
                        if (fs::exists(path)) {
                            EXPECT_EQ(t.fs.prompter.OpenedDocuments, Frames{path});
                        } else if (fs::exists(installed)) {
                            EXPECT_EQ(t.fs.prompter.OpenedDocuments, Frames{installed});
                        } else {
                            EXPECT_EQ(t.fs.prompter.Messages,
                                      Frames{"Manual " + path +
                                             " could not be opened, nor the installed manual " +
                                             installed});
                        }
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// Buttons are reached by position from 0 to 7 on the system window's toolbar.
INSTANTIATE_TEST_SUITE_P(
    SystemToolbar, Commands,
    ::testing::Values(
        CommandCase{"AddUnit", Where::SystemToolbar, "", 0, false, nullptr, AddsAUnit},
        CommandCase{"RemoveUnit", Where::SystemToolbar, "", 1, false, BeforeRemoving,
                    RemovesTheSelectedUnit},
        CommandCase{"ConnectAll", Where::SystemToolbar, "", 2, false, nullptr,
                    RefusesConnectAllWithoutConfiguration},
        CommandCase{"DisconnectAll", Where::SystemToolbar, "", 3, true, nullptr, DisconnectsAll},
        CommandCase{"AllChannelsOn", Where::SystemToolbar, "", 4, true, nullptr, SwitchesAllOn},
        CommandCase{"AllChannelsOff", Where::SystemToolbar, "", 5, true, nullptr, SwitchesAllOff},
        CommandCase{"UnitView", Where::SystemToolbar, "", 6, true, BeforeLeavingTheModuleView,
                    ShowsTheUnitView},
        CommandCase{"ModuleView", Where::SystemToolbar, "", 7, true, nullptr, ShowsTheModuleView}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// The About box is modal: WhenModal's handler runs while it is shown, keeps the text of the label
// starting with "Lumatrel Version", and closes the box.
TEST_F(Gui, TheAboutItemShowsTheVersionLine) {
    Start();
    QString shown;
    WhenModal([&shown](QWidget* modal) {
        for (QLabel* label : modal->findChildren<QLabel*>()) {
            if (label->text().startsWith(QStringLiteral("Lumatrel Version"))) {
                shown = label->text();
            }
        }
        // Closing ends the modal loop, so trigger() below returns and the comparison runs.
        modal->close();
    });
    Action(window->Menus(), QStringLiteral("About"))->trigger();
    EXPECT_EQ(shown.toStdString(), CLumatrelDlg::AboutVersionLine());
}
