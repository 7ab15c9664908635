// What the page shows after commands that did not come from its own controls: a command
// typed on the command line or read from a command file changes the mode text, the mode's
// menu check, the on/off boxes and the current boxes as the unit's reply reports them.
#include "GuiRig.h"
#include "support/TempFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

enum class Source { Typed, CommandFile };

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

void PrintTo(const ReplyShownCase& row, std::ostream* out) {
    *out << row.Name;
}

// The menu item of a menu bar whatever mnemonic marker or shortcut it carries.
QAction* ItemNamed(QMenuBar* bar, const QString& text) {
    for (QAction* menu : bar->actions()) {
        for (QAction* action : menu->menu()->actions()) {
            if (action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')) == text) {
                emit menu->menu()->aboutToShow();
                return action;
            }
        }
    }
    return nullptr;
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
    void Type(const std::string& command) {
        QComboBox* box = Shown().CommandBox();
        box->setFocus();
        box->lineEdit()->selectAll();
        QTest::keyClicks(box, QString::fromStdString(command));
        QTest::keyClick(box, Qt::Key_Return);
        QApplication::processEvents();
    }
    void RunFile(const Lines& commands) {
        const std::string path = (temp.Path() / "commands.txt").string();
        {
            std::ofstream file(path, std::ios::binary);
            for (const std::string& command : commands) {
                file << command << "\r\n";
            }
        }
        fs.prompter.FileAnswers.push_back(path);
        QAction* run = ItemNamed(Shown().Menus(), QStringLiteral("Run command sequence from file"));
        ASSERT_NE(run, nullptr);
        run->trigger();
        QApplication::processEvents();
    }
    TempFolder temp;
};

TEST_P(RepliesShown, ThePageShowsWhatTheReplyReports) {
    const ReplyShownCase& row = GetParam();
    LocalUnit unit;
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
    Shown().SyncNow();

    EXPECT_EQ(unit.Received(), row.Commands);
    if (!row.Boxes.empty()) {
        EXPECT_EQ(BoxesShown(Shown()), row.Boxes);
    }
    if (!row.ModeText.isEmpty()) {
        EXPECT_EQ(Shown().OperatingModeText()->text(), row.ModeText);
        for (const char* item :
             {"Command-Mode", "Bulb-Mode", "PWM Controlled", "Analog Controlled"}) {
            QAction* action = ItemNamed(Shown().Menus(), QString::fromLatin1(item));
            ASSERT_NE(action, nullptr) << item;
            EXPECT_EQ(action->isChecked(), row.CheckedModeItem == QString::fromLatin1(item))
                << item;
        }
    }
    if (row.Check) {
        row.Check(Shown());
    }
}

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
