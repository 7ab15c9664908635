// The keys, pressed as a person presses them on the focused widget: what reaches the
// simulated unit, and what the window does.
#include "GuiRig.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

#include <filesystem>

namespace {

using Frames = std::vector<std::string>;

// Frames one switch of all four channels on sends, one per channel in this order. The letters E to
// H stand for channel indices 0 to 3, as the IY frames further down show: Channel(1) gives "IY F",
// and Channel(3) gives "IY H".
const Frames kAllOn = {"LC E 1", "LC F 1", "LC G 1", "LC H 1"};
const Frames kAllOff = {"LC E 0", "LC F 0", "LC G 0", "LC H 0"};

// Keys go to the widget that has the focus, as the keyboard sends them.
void Press(QWidget* focus, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The key goes to QApplication::focusWidget() and not to focus itself, because the widget that
    // really takes the focus can be another one. The processEvents calls let the focus change
    // settle before the key, and let what the key queued run before the caller checks.
    focus->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    QApplication::processEvents();
}

// Unlike Press, this runs no event loop afterwards. Only the text of the field is meant to change
// here; a later Press or processEvents runs whatever the typing queued.
void Type(QWidget* focus, const QString& text) {
    focus->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(QApplication::focusWidget(), text);
}

// Counts exact, whole-line matches only, so a line that merely contains line does not count. The
// result is 0 when line is absent.
long CountOf(const std::vector<std::string>& lines, const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
}

// StartConnected starts the window and connects page 0 to unit, the simulated unit in this
// process. Tests that must begin unconnected call Start alone.
class Keys : public Gui {
public:
    void StartConnected() {
        Start();
        Connect(0, unit);
    }
    // The editable line inside the command combo box. Selection and text checks go through it,
    // while keys go to the combo box.
    QLineEdit* CommandLine() { return Shown().CommandBox()->lineEdit(); }
    QLineEdit* CurrentBox(int c) { return Shown().Channel(c).Current; }
    LocalUnit unit;
};

} // namespace

// One Enter must give one frame and one "Send > VR" log line. ModalResult 0 shows that Enter did
// not also end the dialog through a default button.
TEST_F(Keys, EnterInTheCommandLineSendsOneFrame) {
    StartConnected();
    Type(Shown().CommandBox(), QStringLiteral("VR"));
    Press(Shown().CommandBox(), Qt::Key_Return);
    EXPECT_EQ(unit.Received(), Frames{"VR"});
    EXPECT_EQ(CountOf(Page(0).Controls.LogEntries, "Send > VR"), 1);
    EXPECT_EQ(system->ModalResult, 0) << "the window's own default button stays untouched";
}

// The history then holds "LC". The second command begins with the same letters in another case, so
// a completion from the history could turn it into "LC". The frames show the typed text "lc 1"
// went out unchanged.
TEST_F(Keys, TheCommandLineSendsWhatWasTypedNotAnEntryItBegins) {
    StartConnected();
    Type(Shown().CommandBox(), QStringLiteral("LC"));
    Press(Shown().CommandBox(), Qt::Key_Return);
    // Without selecting all first, the new letters would be added to the text "LC" that was left
    // after the first send.
    CommandLine()->selectAll();
    Type(Shown().CommandBox(), QStringLiteral("lc 1"));
    Press(Shown().CommandBox(), Qt::Key_Return);
    EXPECT_EQ(unit.Received(), (Frames{"LC", "lc 1"}));
}

// "VR" waits in the command line, so a plain default-button press would send "VR". Only "IY F 700"
// arriving shows that Enter in channel B's box applied that channel and nothing else.
TEST_F(Keys, EnterInACurrentBoxAppliesThatChannelOnly) {
    StartConnected();
    Type(Shown().CommandBox(), QStringLiteral("VR"));
    QLineEdit* box = CurrentBox(1);
    box->setFocus();
    box->selectAll();
    Type(box, QStringLiteral("700"));
    Press(box, Qt::Key_Enter);
    EXPECT_EQ(unit.Received(), Frames{"IY F 700"});
    EXPECT_EQ(Page(0).CurrentSetpoint[1], 700);
    // A sync from the page's state must leave the applied 700 in the box and not restore an older
    // value.
    Shown().SyncNow();
    EXPECT_EQ(box->text(), QStringLiteral("700")) << "the box keeps what was applied";
}

// Where Enter is pressed on a page whose command line holds "TE", and what the unit gets.
struct EnterCase {
    const char* name;
    std::function<QWidget*(UnitPageWidget&)> focus;
    Frames received;
};

// Without this overload, gtest would print the case as raw bytes; with it, a failure names the
// row.
void PrintTo(const EnterCase& row, std::ostream* os) {
    *os << row.name;
}

class EnterOnThePage : public Keys, public ::testing::WithParamInterface<EnterCase> {};

// Each row presses Enter once on one widget while "TE" waits in the command line. Widgets that do
// not take Enter themselves fall through to the page's default send, while apply buttons and
// current boxes act on their own channel.
TEST_P(EnterOnThePage, PressesThePagesDefaultButtonOnce) {
    const EnterCase& row = GetParam();
    StartConnected();
    Type(Shown().CommandBox(), QStringLiteral("TE"));
    Press(row.focus(Shown()), Qt::Key_Return);
    EXPECT_EQ(unit.Received(), row.received);
    EXPECT_EQ(system->ModalResult, 0);
}

// The log, an on/off box and a slider pass Enter on, so "TE" is sent. Channel D's apply button and
// channel A's current box instead apply the 200 their boxes hold after StartConnected, giving "IY
// H 200" and "IY E 200".
INSTANTIATE_TEST_SUITE_P(
    Rows, EnterOnThePage,
    ::testing::Values(
        EnterCase{"OnTheLog", [](UnitPageWidget& p) -> QWidget* { return p.LogView(); }, {"TE"}},
        EnterCase{"OnAnOnOffBox",
                  [](UnitPageWidget& p) -> QWidget* { return p.Channel(0).OnOff; },
                  {"TE"}},
        EnterCase{
            "OnASlider", [](UnitPageWidget& p) -> QWidget* { return p.Channel(2).Slider; }, {"TE"}},
        EnterCase{"OnAnApplyButtonPressesIt",
                  [](UnitPageWidget& p) -> QWidget* { return p.Channel(3).Apply; },
                  {"IY H 200"}},
        EnterCase{"InTheCurrentBoxOfChannelA",
                  [](UnitPageWidget& p) -> QWidget* { return p.Channel(0).Current; },
                  {"IY E 200"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The command line is cleared, so no row should give a frame or a log line, not even Enter in the
// command line itself or on the send button.
class EnterOnAnEmptyCommandLine : public Keys, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(EnterOnAnEmptyCommandLine, SendsNothingAndLogsNothing) {
    const EnterCase& row = GetParam();
    StartConnected();
    CommandLine()->clear();
    // Only the count is compared, so any new line at all would fail the test, whatever its text.
    const std::size_t log = Page(0).Controls.LogEntries.size();
    Press(row.focus(Shown()), Qt::Key_Return);
    EXPECT_EQ(unit.Received(), row.received);
    EXPECT_EQ(Page(0).Controls.LogEntries.size(), log);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EnterOnAnEmptyCommandLine,
    ::testing::Values(
        EnterCase{
            "InTheCommandLine", [](UnitPageWidget& p) -> QWidget* { return p.CommandBox(); }, {}},
        EnterCase{
            "OnTheSendButton", [](UnitPageWidget& p) -> QWidget* { return p.SendButton(); }, {}},
        EnterCase{"OnTheLog", [](UnitPageWidget& p) -> QWidget* { return p.LogView(); }, {}},
        EnterCase{
            "OnAnOnOffBox", [](UnitPageWidget& p) -> QWidget* { return p.Channel(0).OnOff; }, {}},
        EnterCase{
            "OnASlider", [](UnitPageWidget& p) -> QWidget* { return p.Channel(2).Slider; }, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Keys, AfterEnterTheSentCommandIsSelectedSoTheNextOneReplacesIt) {
    StartConnected();
    Type(Shown().CommandBox(), QStringLiteral("TE"));
    Press(Shown().CommandBox(), Qt::Key_Return);
    EXPECT_EQ(CommandLine()->selectedText(), QStringLiteral("TE"));
    // The keys go straight to the focused widget, because Type would set the focus again and Press
    // would run the loop in between. The focus is still on the command line after Enter.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ER"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    // Enter again sends the selected command once more.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(unit.Received(), (Frames{"TE", "ER", "ER"}));
    // Entries are listed newest first. "ER" was sent twice but heads the list once, followed by
    // "TE". Seeing no "TEER" shows the selection was replaced and not appended to.
    const auto& history = Page(0).Controls.CommandBox.Entries;
    EXPECT_EQ(std::count(history.begin(), history.end(), "TEER"), 0);
    EXPECT_EQ(std::vector<std::string>(history.begin(), history.begin() + 2),
              (std::vector<std::string>{"ER", "TE"}));
}

// After a mouse click, the focus must go back to the command line with "TE" selected, so that the
// next typing replaces it, just as after Enter.
TEST_F(Keys, AfterAClickOnSendTheCommandLineHasTheFocusWithTheTextSelected) {
    StartConnected();
    Type(Shown().CommandBox(), QStringLiteral("TE"));
    QTest::mouseClick(Shown().SendButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(unit.Received(), Frames{"TE"});
    EXPECT_TRUE(Shown().CommandBox()->hasFocus());
    EXPECT_EQ(CommandLine()->selectedText(), QStringLiteral("TE"));
}

// Two commands are sent, then "ER" is typed but not sent. Up walks newest first: VT, then TE. Down
// walks back to VT and then returns the unsent "ER".
TEST_F(Keys, UpAndDownInTheCommandLineWalkTheHistoryFromTheNewest) {
    StartConnected();
    for (const char* command : {"TE", "VT"}) {
        CommandLine()->selectAll();
        Type(Shown().CommandBox(), QString::fromUtf8(command));
        Press(Shown().CommandBox(), Qt::Key_Return);
    }
    CommandLine()->selectAll();
    Type(Shown().CommandBox(), QStringLiteral("ER"));
    struct Step {
        Qt::Key key;
        const char* shown;
    };
    for (const Step& step : {Step{Qt::Key_Up, "VT"}, Step{Qt::Key_Up, "TE"},
                             Step{Qt::Key_Down, "VT"}, Step{Qt::Key_Down, "ER"}}) {
        Press(Shown().CommandBox(), step.key);
        EXPECT_EQ(CommandLine()->text().toStdString(), step.shown);
    }
    // From "ER", two Up presses reach "TE" again, so the third frame repeats "TE".
    Press(Shown().CommandBox(), Qt::Key_Up);
    Press(Shown().CommandBox(), Qt::Key_Up);
    Press(Shown().CommandBox(), Qt::Key_Return);
    EXPECT_EQ(unit.Received(), (Frames{"TE", "VT", "TE"}));
}

// An editing key in a field that takes text, and what it did to the field.
struct EditingKeyCase {
    const char* name;
    bool commandLine; // else channel A's current box
    Qt::Key key;
    // prepare sets the selection just before the key, and check tests what the key did to the
    // field.
    std::function<void(QLineEdit&)> prepare;
    std::function<void(QLineEdit&)> check;
};

void PrintTo(const EditingKeyCase& row, std::ostream* os) {
    *os << row.name;
}

class EditingKeys : public Keys, public ::testing::WithParamInterface<EditingKeyCase> {};

// Ctrl with A, C, V, X or Z inside a text field must only edit it. Outside text fields the same
// keys add or connect units, so unit count, tabs, prompts, log, link and frames must all stay as
// they were.
TEST_P(EditingKeys, EditTheFieldAndReachNoOperation) {
    const EditingKeyCase& row = GetParam();
    StartConnected();
    // field is the widget that gets the key, either the combo box or channel A's current box. edit
    // is the line edit whose text and selection are checked.
    QWidget* field = row.commandLine ? static_cast<QWidget*>(Shown().CommandBox())
                                     : static_cast<QWidget*>(CurrentBox(0));
    QLineEdit* edit = row.commandLine ? CommandLine() : CurrentBox(0);
    field->setFocus();
    edit->selectAll();
    Type(field, QStringLiteral("1234"));
    // A known clipboard value tells a paste apart, and shows that copy or cut replaced it with
    // "1234".
    QGuiApplication::clipboard()->setText(QStringLiteral("999"));
    row.prepare(*edit);
    const std::size_t log = Page(0).Controls.LogEntries.size();
    // The link pointer is kept so that a reconnect, which would replace it, also fails the test.
    CRkmio* link = Page(0).Link.get();

    Press(field, row.key, Qt::ControlModifier);

    row.check(*edit);
    EXPECT_EQ(system->UnitCount, 1);
    EXPECT_EQ(window->TabBar()->count(), 1);
    EXPECT_TRUE(fs.prompter.Messages.empty());
    EXPECT_TRUE(fs.prompter.FileRequests.empty());
    EXPECT_EQ(Page(0).Controls.LogEntries.size(), log);
    EXPECT_EQ(Page(0).Link.get(), link);
    EXPECT_TRUE(unit.Received().empty());
}

// Used for Ctrl+A, so that "all selected" comes from the key, and for Ctrl+Z.
void SelectNothing(QLineEdit& edit) {
    edit.deselect();
}
// Used for copy, cut and paste, so that they act on the whole "1234".
void SelectAll(QLineEdit& edit) {
    edit.selectAll();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EditingKeys,
    ::testing::Values(
        EditingKeyCase{"CtrlASelectsAllInTheCommandLine", true, Qt::Key_A, SelectNothing,
                       [](QLineEdit& e) { EXPECT_EQ(e.selectedText(), QStringLiteral("1234")); }},
        EditingKeyCase{"CtrlCCopiesFromTheCommandLine", true, Qt::Key_C, SelectAll,
                       [](QLineEdit&) {
                           // The clipboard held "999" before the key, so "1234" here can only have
                           // come from the copy.
                           EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("1234"));
                       }},
        EditingKeyCase{"CtrlVPastesIntoTheCommandLine", true, Qt::Key_V, SelectAll,
                       [](QLineEdit& e) { EXPECT_EQ(e.text(), QStringLiteral("999")); }},
        EditingKeyCase{"CtrlXCutsFromTheCommandLine", true, Qt::Key_X, SelectAll,
                       [](QLineEdit& e) {
                           // A cut empties the selected field and leaves its text on the
                           // clipboard.
                           EXPECT_EQ(e.text(), QString());
                           EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("1234"));
                       }},
        EditingKeyCase{"CtrlZUndoesInTheCommandLine", true, Qt::Key_Z, SelectNothing,
                       [](QLineEdit& e) { EXPECT_NE(e.text(), QStringLiteral("1234")); }},
        EditingKeyCase{"CtrlASelectsAllInACurrentBox", false, Qt::Key_A, SelectNothing,
                       [](QLineEdit& e) { EXPECT_EQ(e.selectedText(), QStringLiteral("1234")); }},
        EditingKeyCase{"CtrlCCopiesFromACurrentBox", false, Qt::Key_C, SelectAll,
                       [](QLineEdit&) {
                           EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("1234"));
                       }},
        EditingKeyCase{"CtrlVPastesIntoACurrentBox", false, Qt::Key_V, SelectAll,
                       [](QLineEdit& e) { EXPECT_EQ(e.text(), QStringLiteral("999")); }},
        EditingKeyCase{"CtrlXCutsFromACurrentBox", false, Qt::Key_X, SelectAll,
                       [](QLineEdit& e) { EXPECT_EQ(e.text(), QString()); }},
        EditingKeyCase{"CtrlZUndoesInACurrentBox", false, Qt::Key_Z, SelectNothing,
                       [](QLineEdit& e) { EXPECT_NE(e.text(), QStringLiteral("1234")); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Start alone leaves page 0 unconnected, so the later Ctrl+C has a connect to make.
TEST_F(Keys, OutsideTextFieldsCtrlAAndCtrlCActAsTheirPartsSay) {
    Start();
    // On the page: Ctrl+A adds a unit, Ctrl+C connects the page's unit (from a box that
    // only shows text, too).
    Page(0).SelectedIf = "TCP";
    // Loopback with the local unit's server port, so that the connect made by Ctrl+C reaches the
    // simulated unit.
    Page(0).IpAdr = "127.0.0.1";
    Page(0).IpPort = unit.server.Port();
    // Ctrl+A in the log, which takes no text, adds a second unit. SelectPage(0) then brings the
    // first page to the front before its widgets are searched.
    Press(Shown().LogView(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(system->UnitCount, 2);
    system->TabCtrl.SelectPage(0);
    QApplication::processEvents();
    QLineEdit* serNr = nullptr;
    // Keeps the last read-only line edit that is visible on the page. This is a box that only
    // shows text, where Ctrl+C must connect rather than copy.
    for (QLineEdit* edit : Shown().findChildren<QLineEdit*>()) {
        if (edit->isReadOnly() && edit->isVisibleTo(&Shown())) {
            serNr = edit;
        }
    }
    ASSERT_NE(serNr, nullptr);
    Press(serNr, Qt::Key_C, Qt::ControlModifier);
    EXPECT_NE(Page(0).Link, nullptr);
    // A unit count still at 2 shows that Ctrl+C did not add a unit as well.
    EXPECT_EQ(system->UnitCount, 2) << "one operation per key";

    // On the system window's own controls: Ctrl+C is "Connect all", Ctrl+A adds a unit.
    Press(window->ExitButton(), Qt::Key_C, Qt::ControlModifier);
    // No configuration was loaded, so "Connect all" only reports this message.
    EXPECT_EQ(fs.prompter.Messages, Frames{"no Config loaded --> no connect all possible"});
    Press(window->ExitButton(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(system->UnitCount, 3);
}

// Received is compared as a whole list, so each frame must come exactly once. Clearing between the
// keys leaves the F6 check with only what F6 sent, even though F6 was pressed in a current box.
TEST_F(Keys, F5AndF6OnThePageSwitchItsChannelsOnce) {
    StartConnected();
    Press(Shown().LogView(), Qt::Key_F5);
    EXPECT_EQ(unit.Received(), kAllOn);
    unit.unit.ClearReceivedCommands();
    Press(CurrentBox(2), Qt::Key_F6);
    EXPECT_EQ(unit.Received(), kAllOff);
}

TEST_F(Keys, F5OnTheSystemWindowSwitchesEveryUnitAndReturnsToTheSelectedTab) {
    LocalUnit second;
    StartConnected();
    system->AddUnit();
    QApplication::processEvents();
    Connect(1, second);
    // Drops what reached the first unit up to now, so that only F5's frames are compared.
    unit.unit.ClearReceivedCommands();
    system->TabCtrl.SelectPage(0);
    QApplication::processEvents();
    Press(window->ExitButton(), Qt::Key_F5);
    EXPECT_EQ(unit.Received(), kAllOn);
    EXPECT_EQ(second.Received(), kAllOn);
    // F5 reaches units on other tabs, but tab 0, which was selected, is current again afterwards.
    EXPECT_EQ(window->TabBar()->currentIndex(), 0);
}

// For each way, channel B's box holds "abc" and the focus is on the log. Every action that reads
// the entries must report "Enter an integer." once and move the focus back to that box.
TEST_F(Keys, ARefusedCurrentBoxGetsTheFocusWhicheverActionReadTheEntries) {
    struct Way {
        const char* name;
        std::function<void(Keys&)> act;
    };
    const std::vector<Way> ways = {
        {"F5 on the page", [](Keys& t) { Press(t.Shown().LogView(), Qt::Key_F5); }},
        {"the page's menu",
         [](Keys& t) {
             Action(t.Shown().Menus(), QStringLiteral("All channels Off\tF6"))->trigger();
         }},
        {"the page's toolbar",
         [](Keys& t) { QTest::mouseClick(ToolbarButton(t.Shown().Toolbar(), 2), Qt::LeftButton); }},
        {"the system window's menu",
         [](Keys& t) {
             Action(t.window->Menus(), QStringLiteral("All channels on\tF5"))->trigger();
         }},
        {"the system window's toolbar",
         [](Keys& t) { QTest::mouseClick(ToolbarButton(t.window->Toolbar(), 5), Qt::LeftButton); }},
        {"F6 on the system window", [](Keys& t) { Press(t.window->ExitButton(), Qt::Key_F6); }},
    };
    StartConnected();
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Cleared for each way, so the check below expects exactly one message from that way
        // alone.
        fs.prompter.Messages.clear();
        QLineEdit* box = CurrentBox(1);
        box->setFocus();
        box->selectAll();
        Type(box, QStringLiteral("abc"));
        // The focus is moved away first, so that the box holding it afterwards can only be the
        // action's doing.
        Shown().LogView()->setFocus();
        QApplication::processEvents();
        way.act(*this);
        QApplication::processEvents();
        EXPECT_EQ(fs.prompter.Messages, Frames{"Enter an integer."});
        EXPECT_EQ(QApplication::focusWidget(), box);
    }
}

// Each F7 puts the page's top-left corner at the tab strip's corner plus (15, 25) and makes it 100
// by 100 pixels smaller. A page of size S becomes S minus (100, 100), then S minus (200, 200).
TEST_F(Keys, F7PlacesThePageAtTheTabStripAndShrinksItOnEveryPress) {
    Start();
    window->resize(1280, 960);
    QApplication::processEvents();
    UnitPageWidget* page = &Shown();
    const QSize before = page->size();
    // Taken before any press, so both checks measure against the same corner.
    const QPoint corner = window->TabBar()->geometry().topLeft() + QPoint(15, 25);
    Press(Shown().LogView(), Qt::Key_F7);
    EXPECT_EQ(page->geometry(), QRect(corner, before - QSize(100, 100)));
    Press(Shown().LogView(), Qt::Key_F7);
    EXPECT_EQ(page->geometry(), QRect(corner, before - QSize(200, 200)));
    EXPECT_TRUE(page->isVisible());
    // Resizing the window puts the page back over the page area.
    window->resize(1200, 900);
    QApplication::processEvents();
    EXPECT_EQ(page->geometry(), window->PageArea());
}

TEST_F(Keys, RestoringTheWindowKeepsTheSelectedTab) {
    Start();
    system->AddUnit();
    system->AddUnit();
    QApplication::processEvents();
    const QRect second = window->TabBar()->tabRect(1);
    // The tab is clicked with the mouse, and the assertion ensures that tab 1 really became the
    // selection before the restore.
    QTest::mouseClick(window->TabBar(), Qt::LeftButton, {}, second.center());
    QApplication::processEvents();
    ASSERT_EQ(system->TabCtrl.GetCurSel(), 1);

    window->showMinimized();
    QApplication::processEvents();
    window->showNormal();
    QApplication::processEvents();
    // The window system tells a restored window it is shown again.
    QShowEvent shown;
    // Marked spontaneous so that the window sees it as coming from the window system and not from
    // a call to show().
    QSpontaneKeyEvent::setSpontaneous(&shown);
    QApplication::sendEvent(window.get(), &shown);
    QApplication::processEvents();
    EXPECT_EQ(system->TabCtrl.GetCurSel(), 1);
    EXPECT_EQ(window->TabBar()->currentIndex(), 1);
    // Besides the index, the widget shown must display the second unit's page.
    EXPECT_EQ(&Shown().Page(), &Page(1));
}

// The answer to Escape's question, and what follows.
struct EscapeCase {
    const char* name;
    // yes is the answer the prompter gives to the question. inTextField presses Escape in the
    // command line instead of on the tab bar.
    bool yes;
    bool inTextField;
};

void PrintTo(const EscapeCase& row, std::ostream* os) {
    *os << row.name;
}

class Escape : public Keys, public ::testing::WithParamInterface<EscapeCase> {};

// Escape must ask once. Yes ends the run with ModalResult 2, drops the link and sends "LC 0". No
// leaves everything running. In both cases no configuration file is written.
TEST_P(Escape, AsksBeforeItEndsTheRunWithoutSaving) {
    const EscapeCase& row = GetParam();
    StartConnected();
    // The prompter has one answer queued, for the single question Escape is expected to ask.
    fs.prompter.YesNoAnswers = {row.yes};
    QWidget* focus = row.inTextField ? static_cast<QWidget*>(Shown().CommandBox())
                                     : static_cast<QWidget*>(window->TabBar());
    Press(focus, Qt::Key_Escape);
    EXPECT_EQ(fs.prompter.Questions, Frames{"Exit without saving the configuration?"});
    if (row.yes) {
        EXPECT_EQ(system->ModalResult, 2);
        EXPECT_EQ(Page(0).Link, nullptr);
        EXPECT_EQ(unit.Received(), Frames{"LC 0"}) << "the LEDs go off as with Cancel";
    } else {
        EXPECT_EQ(system->ModalResult, 0);
        EXPECT_NE(Page(0).Link, nullptr);
        EXPECT_TRUE(unit.Received().empty());
        EXPECT_TRUE(window->isVisible());
    }
    EXPECT_FALSE(std::filesystem::exists(fs.LastConfigPath())) << "nothing is saved";
}

INSTANTIATE_TEST_SUITE_P(Rows, Escape,
                         ::testing::Values(EscapeCase{"YesEndsTheRun", true, false},
                                           EscapeCase{"NoDoesNothing", false, false},
                                           EscapeCase{"YesFromTheCommandLine", true, true},
                                           EscapeCase{"NoFromTheCommandLine", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Cancel ends the run like a yes to Escape's question, but asks nothing and saves nothing.
TEST_F(Keys, TheCancelButtonEndsTheRunWithoutAsking) {
    StartConnected();
    QTest::mouseClick(window->CancelButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(fs.prompter.Questions.empty());
    EXPECT_EQ(system->ModalResult, 2);
    EXPECT_EQ(Page(0).Link, nullptr);
    EXPECT_FALSE(std::filesystem::exists(fs.LastConfigPath()));
}
