// The module view as the operator goes through it: what its pages send is kept in the logs of
// the units it went to, also after the view is left.
#include "GuiRig.h"

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Only channel A of the unit carries a module: Tessel serNr at current mA.
void OnlyChannelA(SimUnit& unit, std::int32_t serNr, std::int32_t current) {
    unit.SetLayout({0, 0, 0, 0});
    SimChannel channel;
    channel.TesselSerNr = serNr;
    channel.ModuleCount = 1;
    channel.Current = current;
    unit.SetChannel(0, channel);
}

// The lines the shown page's log list holds, as drawn.
Lines LogListLines(UnitPageWidget& page) {
    Lines lines;
    QAbstractItemModel* model = page.LogView()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        lines.push_back(model->data(model->index(row, 0)).toString().toStdString());
    }
    return lines;
}

// Where the line ending in text stands in lines; lines.size() when it is not there.
std::size_t Place(const Lines& lines, const std::string& text) {
    const auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.size() >= text.size() &&
               line.compare(line.size() - text.size(), text.size(), text) == 0;
    });
    return static_cast<std::size_t>(it - lines.begin());
}

// The current set-points a unit received ("IY E 800"), not the "IY" queries.
Lines CurrentsSent(const LocalUnit& unit) {
    Lines sent;
    for (const std::string& command : unit.Received()) {
        if (command.rfind("IY ", 0) == 0) {
            sent.push_back(command);
        }
    }
    return sent;
}

class ModuleViewGui : public Gui {
public:
    void ClickSystemToolbar(int index) {
        QTest::mouseClick(ToolbarButton(window->Toolbar(), index), Qt::LeftButton);
        QApplication::processEvents();
        window->ShownPageWidget()->SyncNow();
    }
    LocalUnit first;
    LocalUnit second;
};

TEST_F(ModuleViewGui, WhatTheModulePagesSentStaysInTheUnitsLogsAfterTheViewIsLeft) {
    OnlyChannelA(first.unit, 501, 500);
    OnlyChannelA(second.unit, 501, 200);
    Start();
    system->AddUnit();
    Connect(0, first);
    Connect(1, second);

    // "Tessel View": the group of two is brought to its lowest current.
    ClickSystemToolbar(7);
    ASSERT_EQ(system->ViewMode, 1);
    ASSERT_EQ(system->UnitCount, 2);
    EXPECT_EQ(CurrentsSent(first), Lines{"IY E 200"});
    // The master's tab: a current typed and applied there goes to both units.
    system->TabCtrl.SelectPage(0);
    QApplication::processEvents();
    UnitPageWidget& master = Shown();
    master.Channel(0).Current->setFocus();
    master.Channel(0).Current->selectAll();
    QTest::keyClicks(master.Channel(0).Current, QStringLiteral("300"));
    QTest::mouseClick(master.Channel(0).Apply, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(first.unit.Channel(0).Current, 300);
    ASSERT_EQ(second.unit.Channel(0).Current, 300);

    // "RKM5 View": each unit's own log shows what went to it, in the order it went.
    ClickSystemToolbar(6);
    ASSERT_EQ(system->ViewMode, 0);
    struct Row {
        const char* Name;
        int Unit;
        Lines InOrder;
    };
    const Row rows[] = {
        {"UnitOfTheMaster", 0, {"Sending: IY E 200", "Sending: IY E 300"}},
        {"UnitOfTheSecondTab", 1, {"Sending: IY E 200", "Sending: IY E 300"}},
    };
    for (const Row& row : rows) {
        system->TabCtrl.SelectPage(row.Unit);
        QApplication::processEvents();
        Shown().SyncNow();
        ASSERT_EQ(&Shown().Page(), &Page(row.Unit)) << row.Name;
        const Lines shown = LogListLines(Shown());
        std::size_t previous = 0;
        for (const std::string& text : row.InOrder) {
            const std::size_t at = Place(shown, text);
            ASSERT_LT(at, shown.size()) << row.Name << ": " << text;
            EXPECT_GE(at, previous) << row.Name << ": " << text;
            previous = at;
        }
        EXPECT_EQ(Place(Page(row.Unit).Controls.LogEntries, "Sending: IY E 300"),
                  Place(shown, "Sending: IY E 300"))
            << row.Name;
    }
}

} // namespace
