/*
 * Integration tests of the system window (CTabDlg) driven through SystemRig. The rig holds the
 * window, simulated units that keep their received commands and logs, a prompter and a view. The
 * prompter records messages, file requests and opened documents, and it hands out queued file
 * answers. The view records released pages, end results and whether the process exits. Most tests
 * are tables of rows, each run on a fresh rig under SCOPED_TRACE and driven by menu commands,
 * keys, toolbar buttons or direct calls. Each row then checks tab labels and selection, the unit
 * slots, what each simulated unit received and what the prompter recorded.
 */
#include "platform/FormatSystemError.h"
#include "platform/UserProfile.h"
#include "support/FileText.h"
#include "support/SmallDisk.h"
#include "support/SystemRig.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

// Title that the tests expect on an unconnected unit's tab after AddUnit; the first unit of a
// fresh rig is number 1.
std::string Label(int n) {
    return "RKM5 No." + std::to_string(n) + "\nTesselSerNr:";
}

// Extracts the commands from a system info report. Every line starting with "Send: " contributes
// the text after those six characters, e.g. "Send: ST D" gives "ST D". Other lines are skipped.
std::vector<std::string> SendLines(const std::string& text) {
    std::vector<std::string> sent;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Send: ", 0) == 0) {
            sent.push_back(line.substr(6));
        }
    }
    return sent;
}

// True only when all four channels of the simulated unit match the wanted state; one differing
// channel gives false.
bool AllOn(const SimUnit& unit, bool on) {
    for (int c = 0; c < 4; ++c) {
        if (unit.Channel(c).On != on) {
            return false;
        }
    }
    return true;
}

} // namespace

// A fresh rig has one unit shown on tab 0, in unit view, with all three monitor boxes checked and
// no configuration loaded.
TEST(SystemWindowStart, OneUnitInTheUnitViewWithItsMonitorsOn) {
    SystemRig rig;
    EXPECT_EQ(rig.system.UnitCount, 1);
    EXPECT_EQ(rig.system.TabCtrl.Labels, std::vector<std::string>{Label(1)});
    EXPECT_EQ(rig.system.TabCtrl.GetCurSel(), 0);
    EXPECT_EQ(rig.system.TabCtrl.ShownPage, 0);
    EXPECT_EQ(rig.system.ViewUnits, rig.system.Units);
    EXPECT_EQ(rig.Page(0).SystemWindow, &rig.system);
    const SystemMenuBar menu = rig.system.MenuBarState();
    EXPECT_FALSE(menu.IsChecked(SystemCommand::StartWithLastConfig));
    EXPECT_TRUE(menu.IsChecked(SystemCommand::UnitView));
    EXPECT_FALSE(menu.IsChecked(SystemCommand::ModuleView));
    EXPECT_EQ(rig.Page(0).Controls.MonitorChecked, (std::array<bool, 3>{true, true, true}));
    EXPECT_FALSE(rig.system.ConfigLoaded);
}

TEST(SystemWindowUnits, TwentyUnitsAtMostAndARemovedOneMakesRoomAgain) {
    SystemRig rig;
    // The rig starts with one unit, so 19 adds reach the limit of 20 with no message.
    for (int i = 1; i < 20; ++i) {
        rig.system.AddUnit();
    }
    ASSERT_EQ(rig.system.UnitCount, 20);
    EXPECT_EQ(rig.system.TabCtrl.Labels.back(), Label(20));
    EXPECT_EQ(rig.system.TabCtrl.GetCurSel(), 19);
    EXPECT_TRUE(rig.fs.prompter.Messages.empty());

    rig.system.AddUnit();
    EXPECT_EQ(rig.fs.prompter.Messages,
              std::vector<std::string>{"maximum RKM5 reached\nno more RKM5 can be added"});
    EXPECT_EQ(rig.system.UnitCount, 20);
    EXPECT_EQ(rig.system.TabCtrl.GetCount(), 20);

    // Tab 4 holds unit number 5. Removing it frees that number, so the next add takes 5 again,
    // appends its tab at the end and shows no second message.
    rig.system.TabCtrl.SelectPage(4);
    rig.system.RemoveUnit();
    rig.system.AddUnit();
    EXPECT_EQ(rig.system.UnitCount, 20);
    EXPECT_EQ(rig.system.TabCtrl.Labels.back(), Label(5));
    EXPECT_EQ(rig.fs.prompter.Messages.size(), 1u);
}

TEST(SystemWindowUnits, RemovingTheMiddleUnitReleasesItsPageAndFreesItsNumber) {
    SystemRig rig;
    rig.system.AddUnit();
    rig.system.AddUnit();
    // Page 1 is linked to simulator 0, so anything sent by removing the middle unit shows up in
    // Received(0).
    rig.Connect(1, 0);
    CLumatrelDlg* middle = rig.system.Units[1];
    ASSERT_NE(middle->Link, nullptr);
    ASSERT_GT(rig.system.ChannelMap.UsedCount(), 0);

    rig.system.TabCtrl.SelectPage(1);
    rig.system.RemoveUnit();

    EXPECT_EQ(rig.system.TabCtrl.Labels, (std::vector<std::string>{Label(1), Label(3)}));
    EXPECT_EQ(rig.system.UnitCount, 2);
    // The surviving units are packed to the front of Units, leaving the third slot empty.
    EXPECT_EQ(rig.system.Units[2], nullptr);
    EXPECT_EQ(rig.system.ViewUnits, rig.system.Units);
    EXPECT_EQ(rig.system.TabCtrl.GetCurSel(), 0);
    EXPECT_EQ(rig.view.Released, std::vector<const CLumatrelDlg*>{middle});
    // The released unit's LEDs went off and its link was given up with its module keys.
    EXPECT_EQ(rig.Received(0), std::vector<std::string>{"LC 0"});
    EXPECT_EQ(rig.system.ChannelMap.UsedCount(), 0);

    // The freed number 2 goes to the next unit, although its tab lands after the one labelled 3.
    rig.system.AddUnit();
    EXPECT_EQ(rig.system.TabCtrl.Labels, (std::vector<std::string>{Label(1), Label(3), Label(2)}));
    EXPECT_EQ(rig.system.TabCtrl.GetCurSel(), 2);
}

TEST(SystemWindowUnits, RemovingWithoutASelectedTabChangesNothing) {
    SystemRig rig;
    rig.system.TabCtrl.SelectPage(0);
    // This removes the rig's only unit; the second call, with no tabs left, must change nothing.
    rig.system.RemoveUnit();
    ASSERT_EQ(rig.system.UnitCount, 0);
    rig.system.RemoveUnit();
    EXPECT_EQ(rig.system.UnitCount, 0);
    EXPECT_EQ(rig.system.TabCtrl.GetCount(), 0);
}

TEST(SystemWindowConnectAll, IsRefusedBeforeAConfigurationWasLoaded) {
    SystemRig rig;
    // Page 0 is pointed at server 0, yet with ConfigLoaded false ConnectAll only shows the
    // message, and no session reaches the server.
    rig.PointAt(0, 0);
    rig.system.ConnectAll();
    EXPECT_EQ(rig.fs.prompter.Messages,
              std::vector<std::string>{"no Config loaded --> no connect all possible"});
    EXPECT_EQ(rig.Page(0).Link, nullptr);
    EXPECT_EQ(rig.servers[0]->SessionCount(), 0);
}

TEST(SystemWindowConnectAll, ConnectsEveryUnitAfterItsInterfaceFromTheRebuiltTabs) {
    SystemRig rig;
    rig.system.AddUnit();
    rig.system.AddUnit();
    rig.PointAt(0, 0);
    rig.PointAt(1, 1);
    // Pages 0 and 1 point at servers 0 and 1, and page 2 chooses neither, so only the first two
    // get links and serial numbers. ConfigLoaded is set directly so that ConnectAll proceeds.
    rig.Page(2).SelectedIf = "none"; // neither interface: left alone
    rig.system.TabCtrl.SelectPage(1);
    rig.system.ConfigLoaded = true;

    rig.system.ConnectAll();

    ASSERT_NE(rig.Page(0).Link, nullptr);
    ASSERT_NE(rig.Page(1).Link, nullptr);
    EXPECT_EQ(rig.Page(2).Link, nullptr);
    EXPECT_EQ(rig.Page(0).SerNr, "10001");
    EXPECT_EQ(rig.Page(1).SerNr, "10002");
    // A connected tab's title switches to a TCP form that carries the serial number.
    EXPECT_EQ(rig.system.TabCtrl.Items[1].Title.rfind("TCP:10002\nTesselSerNr:", 0), 0u);
    // The rebuild of the unit view leaves its last tab selected, and Connect all returns there.
    EXPECT_EQ(rig.system.TabCtrl.GetCurSel(), 2);
    EXPECT_EQ(rig.system.ActualTab, 2);
    EXPECT_EQ(rig.system.ViewUnits, rig.system.Units);
    EXPECT_EQ(rig.system.ViewMode, 0);
}

// "RKM5 View" and Connect all rebuild the unit view's tabs: numbered afresh in tab order,
// titled after their units, each connected unit's currents and monitoring read anew.
TEST(SystemWindowUnitView, TheRebuildNumbersTheTabsAfreshSoTheNextUnitTakesTheNextNumber) {
    struct Row {
        const char* name;
        std::function<void(SystemRig&)> act;
    };
    const std::vector<Row> rows = {
        {"RKM5 View", [](SystemRig& rig) { rig.system.OnMenuCommand(SystemCommand::UnitView); }},
        {"Connect all",
         [](SystemRig& rig) {
             rig.system.ConfigLoaded = true;
             rig.system.OnMenuCommand(SystemCommand::ConnectAll);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh rig for each row, so both actions start from tabs labelled 1 and 3 after the
        // middle unit was removed.
        SystemRig rig;
        rig.system.AddUnit();
        rig.system.AddUnit();
        rig.Page(1).SelectedIf = "none";
        rig.Page(2).SelectedIf = "none"; // neither interface: Connect all leaves it alone
        rig.Connect(0, 0);
        rig.system.TabCtrl.SelectPage(1);
        rig.system.RemoveUnit();
        ASSERT_EQ(rig.system.TabCtrl.Labels, (std::vector<std::string>{Label(1), Label(3)}));
        CLumatrelDlg* const first = rig.system.Units[0];
        CLumatrelDlg* const second = rig.system.Units[1];
        // Cleared so that the "IY" check below sees only what the rebuild sent to the connected
        // unit.
        rig.sims[0].ClearReceivedCommands();

        row.act(rig);

        EXPECT_EQ(rig.system.TabCtrl.Labels, (std::vector<std::string>{Label(1), Label(2)}));
        EXPECT_EQ(rig.system.Units[0], first);
        EXPECT_EQ(rig.system.Units[1], second);
        EXPECT_EQ(rig.system.ViewUnits, rig.system.Units);
        // Image 1 marks the connected tab and image 0 the unconnected one. The rebuilt unconnected
        // title uses a colon and a space, unlike the form AddUnit gives.
        EXPECT_EQ(rig.system.TabCtrl.Items[0].Title.rfind("TCP:", 0), 0u);
        EXPECT_EQ(rig.system.TabCtrl.Items[0].Image, 1);
        EXPECT_EQ(rig.system.TabCtrl.Items[1].Title, "RKM5: No.2\nTesselSerNr:");
        EXPECT_EQ(rig.system.TabCtrl.Items[1].Image, 0);
        const std::vector<std::string> received = rig.Received(0);
        // A bare "IY" among the received commands shows the currents were read anew, and the
        // running timer 1 on the first page goes with the restarted monitoring.
        EXPECT_NE(std::find(received.begin(), received.end(), "IY"), received.end());
        EXPECT_NE(first->Link, nullptr);
        EXPECT_EQ(first->Timers().IsTimerRunning(1), true);

        // After renumbering, 1 and 2 are taken, so the next unit gets 3 instead of reusing 2.
        rig.system.AddUnit();
        EXPECT_EQ(rig.system.TabCtrl.Labels,
                  (std::vector<std::string>{Label(1), Label(2), Label(3)}));
    }
}

TEST(SystemWindowDisconnectAll, SwitchesOffClosesEveryLinkAndEmptiesTheModuleKeys) {
    SystemRig rig;
    rig.system.AddUnit();
    rig.Connect(0, 0);
    rig.Connect(1, 1);
    rig.system.TabCtrl.SelectPage(0);

    // Each of the two connected pages receives exactly "LC 0" and loses its link. Its title goes
    // back to the numbered form without a space after the colon, and selection stays on tab 0.
    rig.system.DisconnectAll();

    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(rig.Page(i).Link, nullptr);
        EXPECT_EQ(rig.Received(i), std::vector<std::string>{"LC 0"});
        EXPECT_EQ(rig.system.TabCtrl.Items[static_cast<std::size_t>(i)].Title,
                  "RKM5:No." + std::to_string(i + 1) + "\nTesselSerNr:");
    }
    EXPECT_EQ(rig.system.ChannelMap.UsedCount(), 0);
    EXPECT_EQ(rig.system.TabCtrl.GetCurSel(), 0);
}

TEST(SystemWindowAllChannels, TheMenuLeavesTheLastTabAndTheKeyAndToolbarReturn) {
    struct Row {
        const char* name;
        std::function<void(CTabDlg&)> act;
        int state;
        int selectedAfter;
    };
    const std::vector<Row> rows = {
        {"menu on", [](CTabDlg& s) { s.OnMenuCommand(SystemCommand::AllChannelsOn); }, 1, 1},
        {"menu off", [](CTabDlg& s) { s.OnMenuCommand(SystemCommand::AllChannelsOff); }, 0, 1},
        {"F5", [](CTabDlg& s) { s.OnKeyUp(Key::F5, false); }, 1, 0},
        {"F6", [](CTabDlg& s) { s.OnKeyUp(Key::F6, false); }, 0, 0},
        {"toolbar on", [](CTabDlg& s) { s.OnToolbarButton(4); }, 1, 0},
        {"toolbar off", [](CTabDlg& s) { s.OnToolbarButton(5); }, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SystemRig rig;
        rig.system.AddUnit();
        rig.Connect(0, 0);
        rig.Connect(1, 1);
        // Every channel starts in the other state.
        rig.system.TabCtrl.SelectPage(0);
        // State 1 means on. Every channel of both units is first put in the opposite state, so
        // each row's check shows a real change. The selection is reset to tab 0 afterwards so
        // every action starts from the same tab.
        rig.system.SwitchAllUnits(row.state == 1 ? 0 : 1, true);
        rig.system.TabCtrl.SelectPage(0);

        row.act(rig.system);

        // Menu commands end with tab 1, the last of the two, selected and shown, while keys and
        // toolbar buttons end back on tab 0.
        EXPECT_TRUE(AllOn(rig.sims[0], row.state == 1));
        EXPECT_TRUE(AllOn(rig.sims[1], row.state == 1));
        EXPECT_EQ(rig.system.TabCtrl.GetCurSel(), row.selectedAfter);
        EXPECT_EQ(rig.system.TabCtrl.ShownPage, row.selectedAfter);
    }
}

TEST(SystemWindowSystemInfo, OneFileFramesEachConnectedUnitAndTellsOfTheOthers) {
    struct Row {
        const char* name;
        bool m35;
        std::size_t queries;
        const char* last;
        const char* header;
        const char* end;
    };
    const std::vector<Row> rows = {
        {"ordinary unit", false, 27, "ST D",
         "\n**************** RKM5 1234 ***********************\n",
         "*** system info end 1234 ****************\n"},
        {"M35 unit", true, 31, "ILC D", "\n************* RKM5 1234 - M35 *******************\n",
         "*** system info end 1234 - M35 *********\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SystemRig rig;
        TempFolder folder;
        // The M35 setting is made before connecting, since the page must report its kind once the
        // connection is made.
        rig.sims[0].SetM35(row.m35);
        rig.system.AddUnit();
        rig.Connect(0, 0);
        ASSERT_EQ(rig.Page(0).IsM35, row.m35);
        rig.Page(0).SerNr = "1234";
        // One answer is queued, a name without an extension; the report is then read from
        // "report.txt", so ".txt" is appended.
        rig.fs.prompter.FileAnswers.push_back((folder.Path() / "report").string());

        rig.system.OnMenuCommand(SystemCommand::SaveSystemInfo);

        ASSERT_EQ(rig.fs.prompter.FileRequests.size(), 1u);
        EXPECT_EQ(rig.fs.prompter.FileRequests[0].FileName, "systemInfoLog.txt");
        EXPECT_TRUE(rig.fs.prompter.FileRequests[0].OverwritePrompt);
        // Only the first of the two units is connected, and the report tells of the other with
        // this single message.
        EXPECT_EQ(rig.fs.prompter.Messages, std::vector<std::string>{"no connection opened"});
        const std::string text = ReadFile(folder.Path() / "report.txt");
        // The expected start is the unit header, the start line, and a line of 51 asterisks; M35
        // units have headers and trailers of different widths.
        const std::string start = std::string(row.header) +
                                  "*** system info start 24.12.2024 - 09:05:07:042 ***\n" +
                                  std::string(51, '*') + "\n";
        EXPECT_EQ(text.substr(0, start.size()), start);
        const std::string trailer =
            std::string(42, '*') + "\n" + row.end + std::string(42, '*') + "\n\n";
        ASSERT_GE(text.size(), trailer.size());
        EXPECT_EQ(text.substr(text.size() - trailer.size()), trailer);

        // The commands in the file must equal the page's query list in order, and the same list
        // the simulator received. An ordinary unit sends 27 of them ending in "ST D"; an M35 unit
        // sends 31 ending in "ILC D".
        const std::vector<std::string> sent = SendLines(text);
        EXPECT_EQ(sent, rig.Page(0).BuildQueryList());
        EXPECT_EQ(sent.size(), row.queries);
        EXPECT_EQ(sent.back(), row.last);
        EXPECT_EQ(rig.Received(0), sent);
        EXPECT_TRUE(rig.Logged(0, std::string("Send: ") + row.last));
        // After the report, the window and the page hold no file, write-through is back to 0 and
        // the last tab is selected.
        EXPECT_EQ(rig.system.SystemInfoFile, nullptr);
        EXPECT_EQ(rig.Page(0).InfoFile, nullptr);
        EXPECT_EQ(rig.Page(0).LogWriteThrough, 0);
        EXPECT_EQ(rig.system.TabCtrl.GetCurSel(), 1);
    }
}

TEST(SystemWindowSystemInfo, ANameWithADotIsKeptAndCancellingWritesNothing) {
    SystemRig rig;
    TempFolder folder;
    // A name that already has an extension is used as given, with no ".txt" appended.
    const auto dotted = folder.Path() / "info.log";
    rig.fs.prompter.FileAnswers.push_back(dotted.string());
    rig.system.SaveSystemInfo();
    EXPECT_TRUE(std::filesystem::exists(dotted));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "info.log.txt"));

    rig.system.SaveSystemInfo(); // no answer queued: cancelled
    // A count of one entry shows the cancelled save created nothing beside the first file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(SystemWindowSystemInfo, AFileThatCannotBeOpenedIsReported) {
    SystemRig rig;
    // The parent folder does not exist, so opening fails and only this message appears.
    rig.fs.prompter.FileAnswers.push_back("/nonexistent-folder/x/report.txt");
    rig.system.SaveSystemInfo();
    EXPECT_EQ(rig.fs.prompter.Messages, std::vector<std::string>{"logfile could not be opened"});
}

// A report that cannot be written whole is told with the file and the reason, and an earlier
// report stays as it was.
TEST(SystemWindowSystemInfo, AReportThatCannotBeWrittenIsToldAndKeepsTheOldFile) {
    struct Row {
        const char* name;
        bool fullDisk; // a file on a full disk, else a name for the device that is always full
    };
    for (const Row& row : {Row{"DeviceThatIsFull", false}, Row{"FileOnAFullDisk", true}}) {
        SCOPED_TRACE(row.name);
        // The small disk is made in each row but used only in the full-disk row, which is skipped
        // with the disk's reason when it cannot be set up.
        SmallDisk disk(64 * 1024, 16);
        TempFolder folder;
        std::string path;
        if (row.fullDisk) {
            if (!disk.Available()) {
                GTEST_SKIP() << disk.Reason();
            }
            path = (disk.Path() / "report.txt").string();
            std::ofstream(path, std::ios::binary) << "the earlier report\n";
            disk.FillUp();
        } else {
            if (!std::filesystem::exists("/dev/full")) {
                GTEST_SKIP() << "no /dev/full";
            }
            path = (folder.Path() / "full.txt").string();
            // /dev/full opens but fails every write with ENOSPC, so the symlink gives a path that
            // opens and cannot be written.
            std::filesystem::create_symlink("/dev/full", path);
        }
        SystemRig rig;
        rig.Connect(0, 0);
        rig.fs.prompter.FileAnswers.push_back(path);
        rig.system.OnMenuCommand(SystemCommand::SaveSystemInfo);

        // The failed write does not stop the report: all 27 queries still go out. The message
        // joins the path with the system's text for ENOSPC.
        EXPECT_EQ(rig.Received(0).size(), 27u);
        EXPECT_EQ(rig.fs.prompter.Messages,
                  std::vector<std::string>{"logfile could not be written\nCannot write " + path +
                                           ": " + FormatSystemError(ENOSPC)});
        if (row.fullDisk) {
            // An earlier report exists only on the small disk, and it must read as before the
            // failed save.
            EXPECT_EQ(ReadFile(path), "the earlier report\n");
        }
        EXPECT_EQ(rig.system.SystemInfoFile, nullptr);
        EXPECT_EQ(rig.Page(0).InfoFile, nullptr);
    }
}

TEST(SystemWindowSystemInfo, TheLogWindowListShowsTheQueriesWithoutAFile) {
    SystemRig rig;
    rig.Connect(0, 0);
    // Listing in the log window asks for no file and shows no message, yet sends the same 27
    // queries, logged with the "Send: " prefix.
    rig.system.OnMenuCommand(SystemCommand::ListSystemInfo);
    EXPECT_TRUE(rig.fs.prompter.Messages.empty());
    EXPECT_EQ(rig.Received(0).size(), 27u);
    EXPECT_TRUE(rig.Logged(0, "Send: VR"));
    EXPECT_TRUE(rig.Logged(0, "Send: ST D"));
}

// A link lost in the middle of the report is told once; the lines that end the connection go
// to the page's log window, and to a log file only when the page has chosen one.
TEST(SystemWindowSystemInfo, ALinkLostDuringTheReportIsToldOnceAndItsLinesGoToTheWindow) {
    struct Row {
        const char* name;
        bool toFile;     // "Save system info to file", else "List system info in Log window"
        bool saveLog;    // the page saved its log to a file of its own beforehand
        bool cancelSave; // the page's log save dialog was cancelled beforehand
    };
    const std::vector<Row> rows = {
        {"report to a file, no log file", true, false, false},
        {"report in the window, no log file", false, false, false},
        {"report to a file after a cancelled log save", true, false, true},
        {"report to a file, with the page's log file", true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SystemRig rig;
        TempFolder folder;
        const auto session = folder.Path() / "session.txt";
        const auto otherPages = folder.Path() / "other-page.txt";
        // Another log file path is stored in the profile for the current version. That file must
        // never appear, so the page may not take it up as its own log file.
        const ProfileVersion version = CurrentProfileVersion();
        ASSERT_TRUE(WriteLogFilePath(rig.fs.profilePath, version.major, version.minor,
                                     otherPages.string()));
        rig.Connect(0, 0);
        rig.Page(0).SerNr = "1234";
        if (row.saveLog) {
            rig.fs.prompter.FileAnswers.push_back(session.string());
            rig.Page(0).SaveLogWindowToFile();
            ASSERT_TRUE(std::filesystem::exists(session));
        }
        if (row.cancelSave) {
            // A nullopt answer stands for the page's own log save dialog being cancelled.
            rig.fs.prompter.FileAnswers.push_back(std::nullopt);
            rig.Page(0).SaveLogWindowToFile();
        }
        // Counted now, so the check below can tell that the lost link adds no request beyond the
        // report's own file.
        const std::size_t requests = rig.fs.prompter.FileRequests.size();
        SimFaults faults;
        // CloseMidReply makes the simulator drop the connection in the middle of a reply, so the
        // link is lost during the report.
        faults.CloseMidReply = true;
        rig.sims[0].SetFaults(faults);

        if (row.toFile) {
            rig.fs.prompter.FileAnswers.push_back((folder.Path() / "report.txt").string());
            rig.system.OnMenuCommand(SystemCommand::SaveSystemInfo);
        } else {
            rig.system.OnMenuCommand(SystemCommand::ListSystemInfo);
        }

        EXPECT_EQ(rig.Page(0).Link, nullptr);
        EXPECT_EQ(rig.fs.prompter.Messages,
                  std::vector<std::string>{"TCP connection lost RKM5 SerialNumber: 1234"});
        EXPECT_EQ(rig.fs.prompter.FileRequests.size(), requests + (row.toFile ? 1 : 0))
            << "no log file name is asked for";
        EXPECT_TRUE(rig.Logged(0, ">> Info: Disconnect complete"));
        EXPECT_FALSE(std::filesystem::exists(otherPages)) << "another page's log file";
        // Only when the page saved its log beforehand does the disconnect line also reach that
        // saved file.
        if (row.saveLog) {
            const std::string saved = ReadFile(session);
            EXPECT_NE(saved.find(">> Info: Disconnect complete\n"), std::string::npos) << saved;
        }
        EXPECT_EQ(rig.Page(0).LogFile, nullptr);
    }
}

TEST(SystemWindowExit, EveryPathSwitchesOffAndEndsTheRun) {
    struct Row {
        const char* name;
        std::function<void(CTabDlg&)> act;
        int result;
        bool exitProcess;
        bool savesLastConfig;
    };
    const std::vector<Row> rows = {
        {"Exit button", [](CTabDlg& s) { s.OnExitButton(); }, 1, false, true},
        {"closing the window", [](CTabDlg& s) { s.OnClose(); }, 2, false, true},
        {"Cancel button", [](CTabDlg& s) { s.OnCancelButton(); }, 2, false, false},
        {"File menu Exit", [](CTabDlg& s) { s.OnMenuCommand(SystemCommand::ExitProgram); }, 2, true,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SystemRig rig;
        rig.system.AddUnit();
        rig.Connect(1, 0);
        // Page 1 is linked to simulator 0 and selected. Every path sends "LC 0" and drops the
        // link. The Exit button ends with result 1 and the others with 2, and only the File menu
        // Exit also ends the process.
        rig.system.TabCtrl.SelectPage(1);

        row.act(rig.system);

        EXPECT_EQ(rig.Received(0), std::vector<std::string>{"LC 0"});
        EXPECT_EQ(rig.Page(1).Link, nullptr);
        EXPECT_EQ(rig.system.ModalResult, row.result);
        EXPECT_EQ(rig.view.EndResults, std::vector<int>{row.result});
        EXPECT_EQ(rig.view.ExitProcess, row.exitProcess);
        EXPECT_EQ(rig.system.SaveToLastConfig, row.savesLastConfig);
        // Cancel alone skips saving the last configuration; the others also keep tab 1 as
        // ActualTab.
        if (row.savesLastConfig) {
            EXPECT_EQ(rig.system.ActualTab, 1);
        }
    }
}

TEST(SystemWindowKeys, EachKeyReachesItsOperation) {
    struct Row {
        const char* name;
        Key key;
        bool ctrl;
        std::function<void(SystemRig&)> expect;
    };
    const std::vector<Row> rows = {
        {"F5 switches all units on", Key::F5, false,
         [](SystemRig& r) { EXPECT_TRUE(AllOn(r.sims[0], true)); }},
        {"F6 switches all units off", Key::F6, false,
         [](SystemRig& r) {
             // The last command F6 sends is for channel H, and all four channels end off.
             EXPECT_EQ(r.Received(0).back(), "LC H 0");
             EXPECT_TRUE(AllOn(r.sims[0], false));
         }},
        {"Ctrl+A adds a unit", Key::A, true,
         [](SystemRig& r) { EXPECT_EQ(r.system.UnitCount, 3); }},
        {"Ctrl+R removes the selected unit", Key::R, true,
         [](SystemRig& r) {
             EXPECT_EQ(r.system.UnitCount, 1);
             EXPECT_EQ(r.system.TabCtrl.Labels, std::vector<std::string>{Label(2)});
         }},
        {"Ctrl+C is Connect all", Key::C, true,
         [](SystemRig& r) {
             EXPECT_EQ(r.fs.prompter.Messages,
                       std::vector<std::string>{"no Config loaded --> no connect all possible"});
         }},
        {"Ctrl+D is Disconnect all", Key::D, true,
         [](SystemRig& r) {
             EXPECT_EQ(r.Received(0), std::vector<std::string>{"LC 0"});
             EXPECT_EQ(r.Page(0).Link, nullptr);
         }},
        {"Ctrl+L is Load configuration", Key::L, true,
         [](SystemRig& r) {
             // A connected unit keeps the loading from going on.
             EXPECT_EQ(
                 r.fs.prompter.Messages,
                 std::vector<std::string>{"Load only possible if all connections are closed"});
         }},
        {"Ctrl+F is Load configuration too", Key::F, true,
         [](SystemRig& r) {
             EXPECT_EQ(
                 r.fs.prompter.Messages,
                 std::vector<std::string>{"Load only possible if all connections are closed"});
         }},
        {"Ctrl+S is Save configuration", Key::S, true,
         [](SystemRig& r) {
             ASSERT_EQ(r.fs.prompter.FileRequests.size(), 1u);
             EXPECT_EQ(r.fs.prompter.FileRequests[0].Title, "Select IniFile to save Config");
         }},
        {"S without Ctrl does nothing", Key::S, false,
         [](SystemRig& r) { EXPECT_TRUE(r.fs.prompter.FileRequests.empty()); }},
        {"A without Ctrl does nothing", Key::A, false,
         [](SystemRig& r) { EXPECT_EQ(r.system.UnitCount, 2); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SystemRig rig;
        // Two units with page 0 connected to simulator 0. Ctrl+A therefore gives 3 units, and
        // Ctrl+R removes the selected page 0, leaving the tab labelled 2.
        rig.system.AddUnit();
        rig.Connect(0, 0);
        rig.system.TabCtrl.SelectPage(0);
        rig.system.OnKeyUp(row.key, row.ctrl);
        row.expect(rig);
        // Only the keys that act on the units' channels or links send anything.
        if (row.key != Key::F5 && row.key != Key::F6 && row.key != Key::D && row.key != Key::R) {
            EXPECT_TRUE(rig.Received(0).empty());
        }
    }
}

TEST(SystemWindowManual, OpensThePdfOfTheCurrentFolderElseTheInstalledManualElseSaysBoth) {
    struct Row {
        const char* name;
        bool pdf;
        bool installed;
        const char* opens; // "pdf", "installed" or "" for the message
    };
    const std::vector<Row> rows = {
        {"BothThere", true, true, "pdf"},
        {"OnlyThePdf", true, false, "pdf"},
        {"OnlyTheInstalledManual", false, true, "installed"},
        {"Neither", false, false, ""},
    };
    // Each row moves the working directory to a temporary folder, where the PDF is looked for. It
    // is restored at the end of each row, so later rows and tests see the original folder.
    const std::filesystem::path before = std::filesystem::current_path();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SystemRig rig;
        TempFolder folder;
        TempFolder share;
        std::filesystem::current_path(folder.Path());
        const std::string pdf =
            (std::filesystem::current_path() / CTabDlg::ManualFileName).string();
        // Pointing the installed manual into a second temporary folder lets each row decide
        // whether that file exists.
        rig.system.InstalledManualPath = (share.Path() / "manual.html").string();
        if (row.pdf) {
            folder.Touch(CTabDlg::ManualFileName);
        }
        if (row.installed) {
            share.Touch("manual.html");
        }
        rig.system.OnMenuCommand(SystemCommand::Manual);
        const std::string opens = row.opens;
        // With neither file present, nothing is opened and one message names both paths.
        if (opens.empty()) {
            EXPECT_TRUE(rig.fs.prompter.OpenedDocuments.empty());
            EXPECT_EQ(rig.fs.prompter.Messages,
                      std::vector<std::string>{"Manual " + pdf +
                                               " could not be opened, nor the installed manual " +
                                               rig.system.InstalledManualPath});
        } else {
            EXPECT_TRUE(rig.fs.prompter.Messages.empty());
            EXPECT_EQ(
                rig.fs.prompter.OpenedDocuments,
                std::vector<std::string>{opens == "pdf" ? pdf : rig.system.InstalledManualPath});
        }
        std::filesystem::current_path(before);
    }
}

TEST(SystemWindowManual, TheInstalledManualIsUnderTheDocumentationFolder) {
    SystemRig rig;
    const std::string path = rig.system.InstalledManualPath;
    // The default installed path, before any override, lies under the documentation folder.
    EXPECT_NE(path.find("/share/doc/lumatrel/docs/manual.html"), std::string::npos) << path;
}

namespace {

// The letter after the one "&" of a menu text, lower case; 0 when the text has none or
// several.
char Mnemonic(const std::string& text) {
    // A "&" as the last character, or any second "&" (so also a doubled "&&"), gives 0.
    const std::size_t at = text.find('&');
    if (at == std::string::npos || at + 1 >= text.size() ||
        text.find('&', at + 1) != std::string::npos) {
        return 0;
    }
    const char c = text[at + 1];
    // Upper case letters are lowered, so "&Save" and "&save" both give 's'.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

// The window's and the page's menu bars stand in one window: their titles' mnemonics differ
// from each other, and so do the items' within each menu.
TEST(MenuMnemonics, EveryTitleAndItemHasOneThatNoOtherInItsPlaceShares) {
    SystemRig rig;
    // Titles and non-separator item texts of both menu bars are gathered in one list; ten menus in
    // all.
    std::vector<std::pair<std::string, std::vector<std::string>>> menus;
    for (const auto& menu : rig.system.MenuBarState().Menus) {
        std::vector<std::string> items;
        for (const auto& item : menu.Items) {
            if (!item.Separator) {
                items.push_back(item.Text);
            }
        }
        menus.emplace_back(menu.Title, items);
    }
    for (const auto& menu : rig.Page(0).MenuBarState().Menus) {
        std::vector<std::string> items;
        for (const auto& item : menu.Items) {
            if (!item.Separator) {
                items.push_back(item.Text);
            }
        }
        menus.emplace_back(menu.Title, items);
    }
    ASSERT_EQ(menus.size(), 10u);
    std::set<char> titles;
    // Title mnemonics must differ across all ten menus, as both bars share one window, while item
    // mnemonics need to differ only within their own menu.
    for (const auto& [title, items] : menus) {
        SCOPED_TRACE(title);
        const char letter = Mnemonic(title);
        EXPECT_NE(letter, 0);
        EXPECT_TRUE(titles.insert(letter).second) << "title mnemonic taken twice";
        std::set<char> letters;
        for (const std::string& item : items) {
            const char c = Mnemonic(item);
            EXPECT_NE(c, 0) << item;
            EXPECT_TRUE(letters.insert(c).second) << item;
        }
    }
}
