// The front end's real widgets on the offscreen platform, against simulated units.
#include "GuiRig.h"
#include "dialogs/CTcpConfig.h"
#include "gui/ElidedLabel.h"
#include "gui/IpAddressEdit.h"
#include "gui/TcpConfigDialog.h"
#include "gui/UnitTabBar.h"
#include "platform/UserProfile.h"
#include "support/TempFolder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

// A first start gives exactly one tab, whose second line ends at "TesselSerNr:" with nothing after
// it. It also sets these check marks: the window's "Start with last configuration" is unchecked
// and its unit view is checked rather than the Tessel view.
TEST_F(Gui, TheFirstStartShowsOneUnitTabWithTheStartCheckMarks) {
    Start();
    ASSERT_EQ(window->TabBar()->count(), 1);
    EXPECT_EQ(window->TabBar()->tabText(0), QStringLiteral("RKM5 No.1\nTesselSerNr:"));
    QAction* startWithLast =
        Action(window->Menus(), QStringLiteral("Start with last configuration"));
    ASSERT_NE(startWithLast, nullptr);
    EXPECT_FALSE(startWithLast->isChecked());
    QAction* unitView = Action(window->Menus(), QStringLiteral("RKM5 View"));
    ASSERT_NE(unitView, nullptr);
    EXPECT_TRUE(unitView->isChecked());
    EXPECT_FALSE(Action(window->Menus(), QStringLiteral("Tessel View"))->isChecked());
    // The three monitoring items are looked up in the shown page's menus, not the window's; the
    // streamed name tells which item failed.
    for (const QString& monitor :
         {QStringLiteral("Temperature"), QStringLiteral("Voltage"), QStringLiteral("Error")}) {
        QAction* item = Action(Shown().Menus(), monitor);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isChecked()) << monitor.toStdString();
    }
    // Compares addresses, so the shown page must be page 0 itself and not an equal copy.
    EXPECT_EQ(&Shown().Page(), &Page(0));
}

TEST_F(Gui, AUnitIsConnectedThroughTheInterfaceMenuAndTheTcpDialog) {
    UnitOnPort23 unit({2, 0, 1, 1});
    // The test skips rather than fails when the simulated unit's server could not bind its port.
    if (!unit.server) {
        GTEST_SKIP() << "port 23 cannot be had here";
    }
    Start(false, true);
    Action(Shown().Menus(), QStringLiteral("TCP/IP"))->trigger();
    EXPECT_EQ(Page(0).SelectedIf, "TCP");

    // The handler is in place before "Configure" is triggered, so it is ready when the dialog
    // comes up and it accepts the dialog itself.
    WhenModal([&unit](QWidget* modal) {
        auto* dialog = qobject_cast<TcpConfigDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        QApplication::setActiveWindow(dialog);
        dialog->Address->Field(0)->setFocus();
        dialog->Address->Field(0)->selectAll();
        // Each key goes to whichever widget has the focus at that moment, not always to Field(0),
        // so any move of the focus between the address fields follows the typed text as it would
        // for a person.
        for (const char c : unit.Text()) {
            QTest::keyClick(QApplication::focusWidget(), c);
        }
        dialog->accept();
    });
    Action(Shown().Menus(), QStringLiteral("Configure"))->trigger();
    // Accepting the dialog stores the typed text as the page's address and marks the address as
    // entered by hand.
    EXPECT_EQ(Page(0).IpAdr, unit.Text());
    EXPECT_TRUE(Page(0).ManualIp);

    Action(Shown().Menus(), QStringLiteral("Connect\tCtrl+C"))->trigger();
    // Lets the queued updates run, so the tab text below already shows the TCP prefix.
    QApplication::processEvents();
    ASSERT_NE(Page(0).Link, nullptr);
    EXPECT_EQ(window->TabBar()->tabText(0).left(4), QStringLiteral("TCP:"));
    // Two channels' module on A, its second channel reduced to its readings, C and D of
    // their own.
    Shown().SyncNow();
    // Visibility is checked relative to the page, so the result does not depend on the window
    // being on screen.
    const auto& a = Shown().Channel(0);
    const auto& b = Shown().Channel(1);
    EXPECT_TRUE(a.Group->title().startsWith(QStringLiteral("Tessel 1  S/N:")));
    EXPECT_TRUE(a.Apply->isVisibleTo(&Shown()));
    EXPECT_FALSE(b.Apply->isVisibleTo(&Shown()));
    EXPECT_TRUE(b.Voltage->isVisibleTo(&Shown()));
    EXPECT_TRUE(Shown().Channel(2).Group->title().startsWith(QStringLiteral("Tessel 2")));
}

TEST_F(Gui, ApplyAndOnOffReachTheUnit) {
    UnitOnPort23 unit({1, 1, 1, 1});
    if (!unit.server) {
        GTEST_SKIP() << "port 23 cannot be had here";
    }
    Start();
    ConnectOverTcp(Page(0), unit);
    ASSERT_NE(Page(0).Link, nullptr);
    Shown().SyncNow();
    // Drops what the connect and sync sent, so only commands from the clicks below are checked.
    unit.unit.ClearReceivedCommands();

    QLineEdit* current = Shown().Channel(1).Current;
    // Selecting the old text first makes the typed "700" replace it instead of appending to it.
    current->selectAll();
    QTest::keyClicks(current, QStringLiteral("700"));
    QTest::mouseClick(Shown().Channel(1).Apply, Qt::LeftButton);
    // On the box itself, at the left of the wide column.
    QCheckBox* onOff = Shown().Channel(2).OnOff;
    QTest::mouseClick(onOff, Qt::LeftButton, {}, QPoint(8, onOff->height() / 2));
    const std::vector<std::string> received = unit.unit.ReceivedCommands();
    // Both commands must be among those received; their order and any other commands are not
    // checked.
    EXPECT_NE(std::find(received.begin(), received.end(), "IY F 700"), received.end());
    EXPECT_NE(std::find(received.begin(), received.end(), "LC G 1"), received.end());
    // The applied value is also kept in the page's setpoint for channel 1.
    EXPECT_EQ(Page(0).CurrentSetpoint[1], 700);
}

TEST_F(Gui, ALostConnectionIsToldInAMessageBox) {
    UnitOnPort23 unit({1, 1, 1, 1});
    if (!unit.server) {
        GTEST_SKIP() << "port 23 cannot be had here";
    }
    Start(true);
    ConnectOverTcp(Page(0), unit);
    ASSERT_NE(Page(0).Link, nullptr);
    Shown().SyncNow();
    // From now on the simulated unit closes the connection partway through a reply, so the next
    // command sent fails.
    SimFaults faults;
    faults.CloseMidReply = true;
    unit.unit.SetFaults(faults);

    QString shown;
    WhenModal([&shown](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        shown = box->text();
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        box->button(QMessageBox::Ok)->click();
    });
    // The Apply click sends a command that meets the fault, and the box comes up from within that
    // click.
    QTest::mouseClick(Shown().Channel(0).Apply, Qt::LeftButton);
    EXPECT_EQ(shown.toStdString(), "TCP connection lost RKM5 SerialNumber: " + Page(0).SerNr);
    // Losing the connection drops the page's link.
    EXPECT_EQ(Page(0).Link, nullptr);
    QApplication::processEvents();
    // The tab text only changes after pending events run, and it then shows the "NC:" prefix with
    // the serial number.
    EXPECT_EQ(window->TabBar()->tabText(0), QString::fromStdString("NC:" + Page(0).SerNr));
}

TEST_F(Gui, TheSystemWindowsKeysActWhenItHasTheFocus) {
    Start();
    // The first push button found is the fallback; the loop replaces it with the button labelled
    // "Exit" when there is one.
    QWidget* exit = window->findChild<QPushButton*>(QString(), Qt::FindChildrenRecursively);
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Exit")) {
            exit = button;
        }
    }
    exit->setFocus();
    // Ctrl+A is sent to a button of the window, not the tab bar, and it adds a second unit to both
    // the tab bar and the system's count.
    QTest::keyClick(exit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(window->TabBar()->count(), 2);
    EXPECT_EQ(system->UnitCount, 2);

    const std::size_t before = Page(0).Controls.LogEntries.size();
    QTest::keyClick(exit, Qt::Key_F5);
    // Unconnected units: each channel reports the missing connection.
    EXPECT_EQ(Page(0).Controls.LogEntries.size(), before + 4);
    EXPECT_EQ(Page(0).Controls.LogEntries.back(),
              "++ Error: No host connection to RKM5 device active.");
}

// The File menu's Ctrl+L and Ctrl+S, on the system window and on a page.
TEST_F(Gui, CtrlLAndCtrlSDoWhatTheirFileMenuItemsDo) {
    struct Row {
        const char* name;
        bool onThePage;
        Qt::Key key;
        const char* title;
    };
    // Ctrl+F opens the same "Open Config" file prompt as Ctrl+L.
    const std::vector<Row> rows = {
        {"CtrlLOnTheWindow", false, Qt::Key_L, "Select IniFile to Open Config"},
        {"CtrlSOnTheWindow", false, Qt::Key_S, "Select IniFile to save Config"},
        {"CtrlFOnTheWindow", false, Qt::Key_F, "Select IniFile to Open Config"},
        {"CtrlLOnThePage", true, Qt::Key_L, "Select IniFile to Open Config"},
        {"CtrlSOnThePage", true, Qt::Key_S, "Select IniFile to save Config"},
    };
    Start();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears the recorded requests, so each row counts only the prompt raised by its own key.
        fs.prompter.FileRequests.clear();
        QWidget* focus = row.onThePage ? static_cast<QWidget*>(Shown().CommandBox())
                                       : static_cast<QWidget*>(window->ExitButton());
        focus->setFocus();
        ASSERT_TRUE(focus->hasFocus());
        // The key goes to the widget that really has the focus, which may be a child of the one
        // focused above.
        QTest::keyClick(QApplication::focusWidget(), row.key, Qt::ControlModifier);
        QApplication::processEvents();
        // Each key must raise exactly one file prompt.
        ASSERT_EQ(fs.prompter.FileRequests.size(), 1u);
        EXPECT_EQ(fs.prompter.FileRequests[0].Title, row.title);
    }
}

// After a save the status line says where it went, beside the error summary.
TEST_F(Gui, TheStatusLineSaysWhereASaveWent) {
    TempFolder folder;
    struct Row {
        const char* name;
        const char* item;
        std::string file;
        const char* note;
    };
    const std::vector<Row> rows = {
        {"Configuration", "Save configuration\tCtrl+S", (folder.Path() / "bench.ini").string(),
         "Configuration saved to "},
        {"SystemInformation", "Save system info to file", (folder.Path() / "info.txt").string(),
         "System information saved to "},
    };
    Start();
    EXPECT_EQ(window->StatusLine()->Text(), QStringLiteral("no errors detected"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The fake prompter answers the save's file question with this row's path.
        fs.prompter.FileAnswers = {row.file};
        Action(window->Menus(), QString::fromUtf8(row.item))->trigger();
        QApplication::processEvents();
        ASSERT_TRUE(std::filesystem::exists(row.file));
        // For the configuration row, for example, the line reads "no errors detected   |
        // Configuration saved to " followed by the bench.ini path in the temporary folder.
        EXPECT_EQ(window->StatusLine()->Text().toStdString(),
                  "no errors detected   |   " + std::string(row.note) + row.file);
    }
}

TEST_F(Gui, ASliderMovedByTheKeyboardSetsTheCurrentAndItsBoxButSendsNothing) {
    UnitOnPort23 unit({1, 1, 1, 1});
    if (!unit.server) {
        GTEST_SKIP() << "port 23 cannot be had here";
    }
    Start();
    ConnectOverTcp(Page(0), unit);
    ASSERT_NE(Page(0).Link, nullptr);
    Shown().SyncNow();
    unit.unit.ClearReceivedCommands();
    QSlider* slider = Shown().Channel(0).Slider;
    slider->setFocus();
    // PageUp and Right both move the slider by keyboard, with no mouse release that could mark the
    // move as finished.
    QTest::keyClick(slider, Qt::Key_PageUp);
    QTest::keyClick(slider, Qt::Key_Right);
    QApplication::processEvents();
    Shown().SyncNow();
    EXPECT_EQ(Page(0).CurrentSetpoint[0], slider->value());
    EXPECT_EQ(Shown().Channel(0).Current->text(), QString::number(slider->value()));
    // The slider updates the setpoint and the text box, yet no command reaches the unit.
    EXPECT_TRUE(unit.unit.ReceivedCommands().empty());
}

TEST_F(Gui, ATabSelectedWithTheKeyboardShowsItsOwnPage) {
    Start();
    // With the start's own unit this makes three tabs.
    system->AddUnit();
    system->AddUnit();
    QApplication::processEvents();
    ASSERT_EQ(window->TabBar()->count(), 3);
    window->TabBar()->setFocus();
    // Starting from tab 0, the Right key below must land on tab 1.
    window->TabBar()->setCurrentIndex(0);
    QApplication::processEvents();
    QTest::keyClick(window->TabBar(), Qt::Key_Right);
    QApplication::processEvents();
    ASSERT_EQ(window->TabBar()->currentIndex(), 1);
    // The system's tab control follows the tab bar's keyboard selection.
    EXPECT_EQ(system->TabCtrl.GetCurSel(), 1);
    EXPECT_EQ(&Shown().Page(), &Page(1));
}

// The window first shows the tab the restored configuration names; a start that restores
// nothing, or a tab the file names that is not there, shows the first.
TEST_F(Gui, TheFirstShowSelectsTheTabTheLastConfigurationNames) {
    struct Row {
        const char* name;
        int startWithLastConfig;
        const char* actualTab;
        int units;
        int shown;
    };
    // An ActualTab of 3 or -1 with three units falls back to tab 0; with the flag at 0 the file is
    // not used, so one unit is shown on tab 0.
    for (const Row& row :
         {Row{"restored, third tab", 1, "2", 3, 2}, Row{"restored, second tab", 1, "1", 3, 1},
          Row{"restored, first tab", 1, "0", 3, 0}, Row{"restored, tab out of range", 1, "3", 3, 0},
          Row{"restored, negative tab", 1, "-1", 3, 0}, Row{"not restored", 0, "2", 1, 0}}) {
        SCOPED_TRACE(row.name);
        // Each row begins by tearing the fixture down, so no window or system from the previous
        // row carries over.
        TearDown();
        fs.prompter.Messages.clear();
        std::filesystem::create_directories(fs.configurationFolder);
        // Writes the last configuration file with CRLF line ends, naming three units and this
        // row's tab.
        std::ofstream(fs.LastConfigPath(), std::ios::binary | std::ios::trunc)
            << "[General]\r\nmodeView=0\r\nActualTab=" << row.actualTab << "\r\nCount_RKM5=3\r\n";
        // The profile flag decides whether the start restores the file written above.
        ASSERT_TRUE(WriteStartWithLastConfig(fs.profilePath, row.startWithLastConfig));
        Start();
        ASSERT_EQ(window->TabBar()->count(), row.units);
        EXPECT_EQ(window->TabBar()->currentIndex(), row.shown);
        EXPECT_EQ(system->TabCtrl.GetCurSel(), row.shown);
        EXPECT_EQ(&Shown().Page(), &Page(row.shown));
        EXPECT_TRUE(Shown().isVisible());
    }
}
