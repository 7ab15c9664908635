// A unit on a serial line, connected by hand from its page without a serial number
// configured: it is named by the serial number it reported, wherever the window names it, and
// that number, never a placeholder, is what a saved configuration holds.
#include "GuiRig.h"
#include "SimSerialPort.h"
#include "gui/ElidedLabel.h"
#include "gui/OverviewWindow.h"
#include "support/FileText.h"
#include "support/TempFolder.h"
#include "system/UnitOverview.h"

#include <QAbstractItemModel>
#include <QTableView>
#include <QTest>

#include <string>

namespace {

class SerialUnitGui : public Gui {
public:
    SerialUnitGui() {
        SimIdentity identity = unit.Identity();
        identity.SerialNumber = "30007";
        unit.SetIdentity(identity);
        unit.SetLayout({0, 0, 0, 0});
        SimChannel channel;
        channel.TesselSerNr = 401;
        channel.ModuleCount = 1;
        unit.SetChannel(0, channel);
    }
    void ClickSystemToolbar(int index) {
        QTest::mouseClick(ToolbarButton(window->Toolbar(), index), Qt::LeftButton);
        QApplication::processEvents();
    }
    std::string TabTitle(int tab) const {
        return system->TabCtrl.Items[static_cast<std::size_t>(tab)].Title;
    }
    // The Unit cell of the overview's first row, the overview opened from the View menu.
    std::string OverviewUnit() {
        QAction* item = Gui::Action(window->Menus(), QStringLiteral("Overview"));
        if (item == nullptr) {
            return "no Overview item";
        }
        item->trigger();
        QApplication::processEvents();
        window->Overview()->Refresh();
        const QAbstractItemModel* model = window->Overview()->Table()->model();
        const std::string text =
            model->index(0, static_cast<int>(OverviewColumn::Unit)).data().toString().toStdString();
        window->Overview()->close();
        QApplication::setActiveWindow(window.get());
        QApplication::processEvents();
        return text;
    }

    SimUnit unit;
    SimSerialPort port{unit};
    TempFolder temp;
};

TEST_F(SerialUnitGui, AUnitConnectedByHandIsNamedByTheSerialNumberItReported) {
    Start();
    // Set up as the RS232 dialog leaves a page, then connected from its Interface menu.
    CLumatrelDlg& page = Page(0);
    page.SelectedIf = "RS232";
    page.PortRs232 = port.SlavePath();
    page.Baudrate = 115200;
    page.RefreshMenuAndToolbar();
    QAction* connect = Gui::Action(Shown().Menus(), QStringLiteral("Connect"));
    ASSERT_NE(connect, nullptr);
    connect->trigger();
    QApplication::processEvents();
    ASSERT_NE(page.Link, nullptr);
    ASSERT_EQ(page.SerNr, "");
    EXPECT_EQ(TabTitle(0).rfind("RS232:30007\n", 0), 0u) << TabTitle(0);

    // The module view: its tab, the overview and the status line after an error poll.
    ClickSystemToolbar(7);
    ASSERT_EQ(system->ViewMode, 1);
    ASSERT_EQ(system->UnitCount, 1);
    EXPECT_EQ(TabTitle(0), "TesselSerNr:401\nRS232:30007");
    EXPECT_EQ(OverviewUnit(), "RS232:30007");
    static_cast<FakeTimers&>(Page(0).Timers()).Fire(3);
    QApplication::processEvents();
    EXPECT_EQ(window->StatusLine()->Text().toStdString(),
              "no errors detecte:Tessel 401 at Rkm5 30007");

    // Back in the unit view, the saved configuration names the unit by that number.
    ClickSystemToolbar(6);
    ASSERT_EQ(system->ViewMode, 0);
    EXPECT_EQ(TabTitle(0).rfind("RS232:30007\n", 0), 0u) << TabTitle(0);
    const std::string path = (temp.Path() / "serial.ini").string();
    fs.prompter.FileAnswers.push_back(path);
    QAction* save = Gui::Action(window->Menus(), QStringLiteral("Save configuration"));
    ASSERT_NE(save, nullptr);
    save->trigger();
    QApplication::processEvents();
    const std::string saved = ReadFile(path);
    EXPECT_NE(saved.find("SerNr=30007\r\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("no RKM5 selected"), std::string::npos) << saved;
    EXPECT_EQ(Page(0).SerNr, "");
    EXPECT_EQ(TabTitle(0).rfind("RS232:30007\n", 0), 0u) << TabTitle(0);
}

} // namespace
