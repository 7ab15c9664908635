// The window used with the keyboard alone: the menus by their mnemonics and F10, the unit
// tabs by Ctrl+Tab, the command line's history, Tab past the readings, the sliders' arrow
// keys. Keys go to the widget that has the focus, as the keyboard sends them.
#include "GuiRig.h"

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using Frames = std::vector<std::string>;

// The ASSERT only returns from Press itself, so the caller carries on after a failure with no
// focused widget.
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key, modifiers);
    QApplication::processEvents();
}

// The title of the menu that is open now, mnemonic markers aside; "" when none is.
std::string OpenMenu() {
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return popup == nullptr ? std::string() : popup->title().remove(QLatin1Char('&')).toStdString();
}

// Closes popups one at a time until none is active, since an open submenu and its parent menu may
// both be up.
void CloseMenus() {
    while (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        QApplication::processEvents();
    }
}

// Fixture with two unit pages, the first connected to its own local unit, and the focus in that
// page's command box.
class Keyboard : public Gui {
public:
    // The second page is added before page 0 is selected and connected; the window is made active
    // again afterwards so that keys reach the command box.
    void StartWithTwoUnits() {
        Start();
        system->AddUnit();
        system->TabCtrl.SelectPage(0);
        QApplication::processEvents();
        Connect(0, unit);
        QApplication::setActiveWindow(window.get());
        Shown().CommandBox()->setFocus();
        QApplication::processEvents();
    }
    // The command box is a combo box; its line edit holds the text typed into it.
    QLineEdit* CommandLine() { return Shown().CommandBox()->lineEdit(); }
    LocalUnit unit;
};

} // namespace

// Each row starts with the focus in the first unit's command line, holding the text "ER"
// after "TE" and "VT" were sent from it.
TEST_F(Keyboard, EveryPartOfTheWindowIsReachedFromTheKeyboard) {
    struct Row {
        const char* name;
        std::function<void()> keys;
        std::function<void(Keyboard&)> check;
    };
    // Each check passes when the open menu's title matches, then closes it so the next row starts
    // with no menu open.
    auto menuOpens = [](const char* title) {
        return [title](Keyboard&) {
            EXPECT_EQ(OpenMenu(), title);
            CloseMenus();
        };
    };
    auto alt = [](Qt::Key key) { return [key] { Press(key, Qt::AltModifier); }; };
    const std::vector<Row> rows = {
        {"AltIOpensInterface", alt(Qt::Key_I), menuOpens("Interface")},
        {"AltLOpensLog", alt(Qt::Key_L), menuOpens("Log")},
        {"AltHOpensThePagesChannels", alt(Qt::Key_H), menuOpens("Channels")},
        {"AltOOpensOperatingMode", alt(Qt::Key_O), menuOpens("Operating Mode")},
        {"AltMOpensMonitor", alt(Qt::Key_M), menuOpens("Monitor")},
        {"AltFOpensTheWindowsFile", alt(Qt::Key_F), menuOpens("File")},
        {"AltCOpensTheWindowsChannels", alt(Qt::Key_C),
         [](Keyboard& t) {
             // The window and the page each have a Channels menu, so the title cannot tell them
             // apart; the popup's parent must be the window's own menu bar.
             auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
             ASSERT_NE(popup, nullptr);
             EXPECT_EQ(popup->parentWidget(), t.window->Menus());
             CloseMenus();
         }},
        {"F10InThePageOpensThePagesFirstMenu", [] { Press(Qt::Key_F10); }, menuOpens("Interface")},
        {"AltAloneInThePageOpensThePagesFirstMenu",
         [] {
             // Alt is pressed and released with no other key, which alone should open the page's
             // first menu.
             QTest::keyPress(QApplication::focusWidget(), Qt::Key_Alt);
             QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Alt, Qt::AltModifier);
             QApplication::processEvents();
         },
         menuOpens("Interface")},
        {"F10OnTheWindowOpensItsFirstMenu",
         [] {
             // From the window's own button, outside every page.
             for (QWidget* w : QApplication::topLevelWidgets()) {
                 // The focus moves to the window's exit button, outside every page, so F10 goes to
                 // the window's menus and not the page's.
                 if (auto* sw = qobject_cast<SystemWindow*>(w)) {
                     sw->ExitButton()->setFocus();
                 }
             }
             Press(Qt::Key_F10);
         },
         menuOpens("File")},
        {"AMnemonicInAnOpenMenuChoosesItsItem",
         [] {
             // Alt+M opens Monitor; T then goes to the open popup, not to the focused widget.
             Press(Qt::Key_M, Qt::AltModifier);
             QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_T);
             QApplication::processEvents();
         },
         [](Keyboard& t) {
             // Choosing the item closes the menu.
             EXPECT_EQ(OpenMenu(), "");
             EXPECT_EQ(t.Page(0).MonitorTemperature, 0) << "Alt+M, T switches it off";
         }},
        {"CtrlTabSelectsTheNextUnit", [] { Press(Qt::Key_Tab, Qt::ControlModifier); },
         [](Keyboard& t) { EXPECT_EQ(t.window->TabBar()->currentIndex(), 1); }},
        {"CtrlPgDnSelectsTheNextUnit", [] { Press(Qt::Key_PageDown, Qt::ControlModifier); },
         [](Keyboard& t) {
             // With two units, the next unit after index 0 is 1, and the shown page must follow
             // the tab.
             EXPECT_EQ(t.window->TabBar()->currentIndex(), 1);
             EXPECT_EQ(&t.Shown().Page(), &t.Page(1));
         }},
        {"CtrlPgUpFromTheFirstUnitSelectsTheLast",
         [] { Press(Qt::Key_PageUp, Qt::ControlModifier); },
         [](Keyboard& t) { EXPECT_EQ(t.window->TabBar()->currentIndex(), 1); }},
        {"UpBringsTheNewestCommand", [] { Press(Qt::Key_Up); },
         [](Keyboard& t) { EXPECT_EQ(t.CommandLine()->text(), QStringLiteral("VT")); }},
        {"UpUpDownWalksBackToTheNewest",
         [] {
             // The history holds TE then VT: Up, Up reaches TE, and Down comes back to VT.
             Press(Qt::Key_Up);
             Press(Qt::Key_Up);
             Press(Qt::Key_Down);
         },
         [](Keyboard& t) { EXPECT_EQ(t.CommandLine()->text(), QStringLiteral("VT")); }},
        {"UpThenEnterSendsTheNewestAgain",
         [] {
             Press(Qt::Key_Up);
             Press(Qt::Key_Return);
         },
         [](Keyboard& t) { EXPECT_EQ(t.unit.Received(), Frames{"VT"}); }},
        {"EnterOnAnEmptyLineSendsNothing",
         [] {
             // The line holds "ER" with the cursor at its end, so two Backspaces empty it.
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
             Press(Qt::Key_Return);
         },
         [](Keyboard& t) {
             EXPECT_TRUE(t.unit.Received().empty());
             // The log must not end with an empty send line either.
             EXPECT_NE(t.Page(0).Controls.LogEntries.back(), "Send > ");
         }},
    };
    // Every row starts a fresh window and ends with TearDown, which resets system and window, so
    // the TearDown run after the test finds no pages left.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StartWithTwoUnits();
        // Sending TE then VT builds the history that the Up and Down rows walk; selectAll makes
        // the typed text replace whatever the line held.
        for (const char* command : {"TE", "VT"}) {
            CommandLine()->selectAll();
            QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(command));
            Press(Qt::Key_Return);
        }
        CommandLine()->selectAll();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ER"));
        // Cleared so that a row's check sees only what its own keys sent.
        unit.unit.ClearReceivedCommands();
        row.keys();
        row.check(*this);
        CloseMenus();
        TearDown();
    }
}

TEST_F(Keyboard, TabPassesTheReadingsByAndReachesTheCommandLine) {
    StartWithTwoUnits();
    Shown().SyncNow();
    Shown().Channel(0).Current->setFocus();
    QApplication::processEvents();
    std::set<QWidget*> seen;
    // The widget holding the focus is recorded after each of the 60 Tab presses; no read-only line
    // edit, which is how a reading shows, may take it.
    for (int i = 0; i < 60; ++i) {
        Press(Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        seen.insert(focus);
        if (auto* edit = qobject_cast<QLineEdit*>(focus)) {
            EXPECT_FALSE(edit->isReadOnly()) << "a reading took the focus";
        }
    }
    // Either the combo box or its line edit may hold the focus when the command line is reached.
    EXPECT_TRUE(seen.count(Shown().CommandBox()) + seen.count(CommandLine()) > 0);
    EXPECT_TRUE(seen.count(window->TabBar()) > 0) << "the tab strip is reached too";
}

TEST_F(Keyboard, TheTabStripShowsWhenItHasTheFocus) {
    StartWithTwoUnits();
    window->ExitButton()->setFocus();
    QApplication::processEvents();
    // Images taken before and after the tab strip gets the focus must differ, showing that it
    // draws a focus mark.
    const QImage without = window->TabBar()->grab().toImage();
    window->TabBar()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(window->TabBar()->hasFocus());
    const QImage with = window->TabBar()->grab().toImage();
    EXPECT_NE(with, without);
    // The arrow keys then move between the units.
    Press(Qt::Key_Right);
    EXPECT_EQ(window->TabBar()->currentIndex(), 1);
}

TEST_F(Keyboard, ASliderMovedByTheArrowKeysPutsItsCurrentIntoTheBoxAsADragDoes) {
    StartWithTwoUnits();
    Shown().SyncNow();
    QSlider* slider = Shown().Channel(0).Slider;
    // The value before the keys are pressed is kept so that two Right presses can be checked as a
    // rise of exactly 2.
    const int before = slider->value();
    slider->setFocus();
    QApplication::processEvents();
    Press(Qt::Key_Right);
    Press(Qt::Key_Right);
    Shown().SyncNow();
    EXPECT_EQ(slider->value(), before + 2);
    // The page's setpoint and the channel's current box both follow the slider, as after a drag,
    // while the unit receives nothing.
    EXPECT_EQ(Page(0).CurrentSetpoint[0], before + 2);
    EXPECT_EQ(Shown().Channel(0).Current->text(), QString::number(before + 2));
    EXPECT_TRUE(unit.Received().empty()) << "as after a drag, nothing is sent until apply";
}
