// What the page shows after commands that did not come from its own controls: a command
// typed on the command line or read from a command file changes the mode text, the mode's
// menu check, the on/off boxes and the current boxes as the unit's reply reports them.
#include "GuiRig.h"
#include "gui/OverviewWindow.h"
#include "support/TempFolder.h"
#include "system/UnitOverview.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTableView>
#include <QTest>

#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Chooses whether the commands are typed into the command box or run from a file.
enum class Source { Typed, CommandFile };

// One row per case; an empty Boxes or ModeText skips that check, and Check holds extra
// expectations or nullptr.
struct ReplyShownCase {
    const char* Name;
    Source From;
    Lines Commands;
    // The on/off boxes afterwards, channels A to D: '1' checked, '0' clear; empty: not looked at.
    std::string Boxes;
    // The mode text afterwards and the Operating Mode item checked; empty: not looked at.
    QString ModeText;
    QString CheckedModeItem;
    std::function<void(UnitPageWidget&)> Check;
};

// gtest calls this to print a parameter, so a failing row is reported by its name alone.
void PrintTo(const ReplyShownCase& row, std::ostream* out) {
    *out << row.Name;
}

std::string BoxesShown(UnitPageWidget& page) {
    std::string boxes;
    for (int c = 0; c < 4; ++c) {
        const Qt::CheckState state = page.Channel(c).OnOff->checkState();
        boxes += state == Qt::Checked ? '1' : state == Qt::Unchecked ? '0' : '?';
    }
    return boxes;
}

class RepliesShown : public Gui, public testing::WithParamInterface<ReplyShownCase> {
public:
    // selectAll makes the typed text replace any earlier command; Return sends it.
    void Type(const std::string& command) {
        QComboBox* box = Shown().CommandBox();
        box->setFocus();
        box->lineEdit()->selectAll();
        QTest::keyClicks(box, QString::fromStdString(command));
        QTest::keyClick(box, Qt::Key_Return);
        QApplication::processEvents();
    }
    void RunFile(const Lines& commands) {
        // Lines are written with CRLF endings in binary mode so no newline translation happens;
        // the inner block closes the file before the menu action reads it.
        const std::string path = (temp.Path() / "commands.txt").string();
        {
            std::ofstream file(path, std::ios::binary);
            for (const std::string& command : commands) {
                file << command << "\r\n";
            }
        }
        // The answer for the file dialog is queued before the item is triggered.
        fs.prompter.FileAnswers.push_back(path);
        QAction* run =
            Gui::Action(Shown().Menus(), QStringLiteral("Run command sequence from file"));
        ASSERT_NE(run, nullptr);
        run->trigger();
        QApplication::processEvents();
    }
    TempFolder temp;
};

TEST_P(RepliesShown, ThePageShowsWhatTheReplyReports) {
    const ReplyShownCase& row = GetParam();
    LocalUnit unit;
    // The unit starts in mode 2, which the assert below confirms the page shows as "PWM
    // controlled".
    unit.unit.SetOperatingMode(2);
    Start();
    Connect(0, unit);
    ASSERT_EQ(Shown().OperatingModeText()->text(), QStringLiteral("PWM controlled"));
    if (row.From == Source::Typed) {
        for (const std::string& command : row.Commands) {
            Type(command);
        }
    } else {
        RunFile(row.Commands);
    }
    // The page is brought up to date before its widgets are read.
    Shown().SyncNow();

    // Both paths must send each line unchanged and nothing else.
    EXPECT_EQ(unit.Received(), row.Commands);
    if (!row.Boxes.empty()) {
        EXPECT_EQ(BoxesShown(Shown()), row.Boxes);
    }
    if (!row.ModeText.isEmpty()) {
        EXPECT_EQ(Shown().OperatingModeText()->text(), row.ModeText);
        // Exactly one of the four items may be checked: the one named in CheckedModeItem.
        for (const char* item :
             {"Command-Mode", "Bulb-Mode", "PWM Controlled", "Analog Controlled"}) {
            QAction* action = Gui::Action(Shown().Menus(), QString::fromLatin1(item));
            ASSERT_NE(action, nullptr) << item;
            EXPECT_EQ(action->isChecked(), row.CheckedModeItem == QString::fromLatin1(item))
                << item;
        }
    }
    if (row.Check) {
        row.Check(Shown());
    }
}

// Traced from the rows: "LC 1" then "LC E 0" gives "0111", "LC G 0" clears the third box ("1101"),
// the refused "LC E 7" and the reading "TE" leave the boxes, and "IY F 300" sets channel 1.
INSTANTIATE_TEST_SUITE_P(
    Sources, RepliesShown,
    testing::Values(
        ReplyShownCase{
            "TypedModeSet", Source::Typed, {"MO 1"}, "", "command mode", "Command-Mode", nullptr},
        ReplyShownCase{"ModeSetFromAFile",
                       Source::CommandFile,
                       {"MO 1"},
                       "",
                       "command mode",
                       "Command-Mode",
                       nullptr},
        ReplyShownCase{"TypedModeRefusedKeepsTheModeTheUnitReports",
                       Source::Typed,
                       {"MO 9"},
                       "",
                       "PWM controlled",
                       "PWM Controlled",
                       nullptr},
        ReplyShownCase{"TypedSwitchOfOneChannelAfterAll",
                       Source::Typed,
                       {"LC 1", "LC E 0"},
                       "0111",
                       "",
                       "",
                       nullptr},
        ReplyShownCase{
            "SwitchesFromAFile", Source::CommandFile, {"LC 1", "LC G 0"}, "1101", "", "", nullptr},
        ReplyShownCase{"TypedSwitchRefusedLeavesTheBoxes",
                       Source::Typed,
                       {"LC 1", "LC E 7"},
                       "1111",
                       "",
                       "",
                       nullptr},
        ReplyShownCase{
            "TypedReadingLeavesTheBoxes", Source::Typed, {"LC 0", "TE"}, "0000", "", "", nullptr},
        ReplyShownCase{"TypedCurrentMovesItsBoxAndSlider",
                       Source::Typed,
                       {"IY F 300"},
                       "",
                       "",
                       "",
                       [](UnitPageWidget& page) {
                           EXPECT_EQ(page.Channel(1).Current->text(), QStringLiteral("300"));
                           EXPECT_EQ(page.Channel(1).Slider->value(), 300);
                       }}),
    [](const testing::TestParamInfo<ReplyShownCase>& info) { return info.param.Name; });

} // namespace

namespace {

// The first word of each channel cell of the overview's first row: "on", "off" or "?"; the
// overview is opened from the View menu for the look and closed again.
std::string OverviewSwitches(SystemWindow& window) {
    // Problems are returned as text instead of asserted, so they show up as a mismatch in the
    // caller's expectation.
    QAction* item = Gui::Action(window.Menus(), QStringLiteral("Overview"));
    if (item == nullptr) {
        return "no Overview item";
    }
    item->trigger();
    QApplication::processEvents();
    if (window.Overview() == nullptr) {
        return "no overview";
    }
    window.Overview()->Refresh();
    const QAbstractItemModel* model = window.Overview()->Table()->model();
    std::string words;
    for (OverviewColumn column : {OverviewColumn::ChannelA, OverviewColumn::ChannelB,
                                  OverviewColumn::ChannelC, OverviewColumn::ChannelD}) {
        // Only row 0, the first unit, is read; section keeps the word before the first space.
        const QString cell = model->index(0, static_cast<int>(column)).data().toString();
        words += cell.section(QLatin1Char(' '), 0, 0).toStdString() + " ";
    }
    window.Overview()->close();
    // The main window is made active again so later clicks and key presses reach it.
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    return words;
}

// On the box itself, at the left of the wide column.
void ClickBox(QCheckBox* box) {
    // x = 8 puts the click on the check indicator, halfway down the box.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

struct SwitchStep {
    const char* Name;
    std::function<void(Gui&, LocalUnit&)> Act;
    std::string Boxes;
    std::string Overview;
    Lines Sent;
};

TEST_F(Gui, TheSwitchesAreUnknownAfterAConnectUntilTheOperatorOrAReplySetsThem) {
    LocalUnit unit;
    for (int c = 0; c < 4; ++c) {
        SimChannel lit = unit.unit.Channel(c);
        lit.On = true;
        unit.unit.SetChannel(c, lit);
    }
    Start();

    // Same steps as RepliesShown::Type, which the plain Gui fixture lacks.
    auto type = [](Gui& t, const QString& command) {
        QComboBox* box = t.Shown().CommandBox();
        box->setFocus();
        box->lineEdit()->selectAll();
        QTest::keyClicks(box, command);
        QTest::keyClick(box, Qt::Key_Return);
        QApplication::processEvents();
    };
    const SwitchStep steps[] = {
        {"Connected", [](Gui& t, LocalUnit& u) { t.Connect(0, u); }, "????", "? ? ? ? ", {}},
        {"BoxClicked",
         [](Gui& t, LocalUnit&) {
             ClickBox(t.Shown().Channel(0).OnOff);
             QApplication::processEvents();
         },
         "1???",
         "on ? ? ? ",
         {"LC E 1"}},
        {"ReplyToATypedSwitch",
         [&](Gui& t, LocalUnit&) { type(t, QStringLiteral("LC F 0")); },
         "10??",
         "on off ? ? ",
         {"LC F 0"}},
        {"ClickedAgain",
         [](Gui& t, LocalUnit&) {
             ClickBox(t.Shown().Channel(0).OnOff);
             QApplication::processEvents();
         },
         "00??",
         "off off ? ? ",
         {"LC E 0"}},
        {"ConnectedAgain", [](Gui& t, LocalUnit& u) { t.Connect(0, u); }, "????", "? ? ? ? ", {}},
    };
    for (const SwitchStep& step : steps) {
        // Cleared so each step's Sent holds only that step's commands.
        unit.unit.ClearReceivedCommands();
        step.Act(*this, unit);
        Shown().SyncNow();
        EXPECT_EQ(BoxesShown(Shown()), step.Boxes) << step.Name;
        EXPECT_EQ(OverviewSwitches(*window), step.Overview) << step.Name;
        // The prefix matches both "Connected" and "ConnectedAgain", whose commands are not
        // checked.
        if (std::string(step.Name).rfind("Connected", 0) != 0) {
            EXPECT_EQ(unit.Received(), step.Sent) << step.Name;
        }
    }
    // The lit channels stayed lit: nothing was sent to find out or to change them.
    EXPECT_TRUE(unit.unit.Channel(2).On);
    EXPECT_TRUE(unit.unit.Channel(3).On);
}

} // namespace
