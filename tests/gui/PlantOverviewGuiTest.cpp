// The plant overview against a real mosquitto on loopback and a real lumatrel-agent with
// simulated units, in this process or as the rkm5-sim program where a test stops it.
#include "GuiRig.h"
#include "agent/AgentRig.h"
#include "gui/PlantOverviewWindow.h"
#include "gui/TrendsWindow.h"
#include "gui/WaitIndicator.h"
#include "platform/Pause.h"
#include "protocol/StatusCodes.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <fstream>

namespace {

using namespace agent_rig;

// The longest wait, in milliseconds, that qWaitFor gives traffic through the broker and the agent.
constexpr int kGuard = 20000;

// The row of a unit and the text of one of its cells, as the table shows it.
int RowOf(const PlantOverviewWindow& window, const std::string& station, const std::string& unit) {
    // A negative row means the plant does not list the unit yet, as RowHasReading below relies on.
    return window.Plant().Find(station, unit);
}
// Reads the tooltip role, the text the tests compare with. Places where the grouped display
// matters read DisplayRole directly.
QString CellText(const PlantOverviewWindow& window, int row, PlantColumn column) {
    const QAbstractItemModel* model = window.Table()->model();
    return model->data(model->index(row, static_cast<int>(column)), Qt::ToolTipRole).toString();
}
bool RowHasReading(const PlantOverviewWindow& window, const std::string& station,
                   const std::string& unit) {
    // False as long as the unit has no row or its row has had no reading yet.
    const int row = RowOf(window, station, unit);
    return row >= 0 && window.Plant().Rows()[static_cast<std::size_t>(row)].LastReading;
}

// The menu item with this text in the menu or one of its submenus.
QAction* Item(QMenu* menu, const QString& path) {
    // Walks the path one level at a time, with the last matching action winning at each level. It
    // gives nullptr when a level is missing, or when a level before the last has no submenu or is
    // disabled. That makes an item under a disabled submenu count as absent.
    QMenu* in = menu;
    const QStringList parts = path.split(QStringLiteral(" > "));
    for (int i = 0; i < parts.size(); ++i) {
        QAction* found = nullptr;
        for (QAction* action : in->actions()) {
            if (action->text() == parts[i]) {
                found = action;
            }
        }
        if (found == nullptr) {
            return nullptr;
        }
        if (i + 1 == parts.size()) {
            return found;
        }
        in = found->menu();
        if (in == nullptr || !found->isEnabled()) {
            return i + 1 == parts.size() ? found : nullptr;
        }
    }
    return nullptr;
}

// Right-clicks the row in the table and picks the item along path (" > " between the levels)
// with the mouse, as a person does: each level's menu must come up and hold an enabled item.
void ChooseFromRowMenu(const PlantOverviewWindow& window, int row, const QString& path) {
    QTableView* table = window.Table();
    // The middle of the row's Unit cell, in viewport coordinates.
    const QPoint at =
        table->visualRect(table->model()->index(row, static_cast<int>(PlantColumn::Unit))).center();
    // A mouse-reason context-menu event carrying both local and global positions, as a right-click
    // gives. The menu is then looked up as the active popup.
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
    QApplication::sendEvent(table->viewport(), &click);
    QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "no menu came up on row " << row;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    for (const QString& part : path.split(QStringLiteral(" > "))) {
        QAction* item = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == part) {
                item = action;
            }
        }
        ASSERT_NE(item, nullptr) << part.toStdString();
        ASSERT_TRUE(item->isEnabled()) << part.toStdString();
        // The submenu is read before the click, because clicking a leaf item triggers it and
        // closes the menu.
        QMenu* sub = item->menu();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        if (sub == nullptr) {
            return;
        }
        // A submenu opens after the click, so the test waits up to 2000 ms for it to show before
        // looking inside.
        ASSERT_TRUE(QTest::qWaitFor([sub] { return sub->isVisible(); }, 2000))
            << part.toStdString() << " did not open";
        menu = sub;
    }
}

// The rkm5-sim program with its units on free ports; their ports as it printed them.
class SimProgram {
public:
    SimProgram(int units, int serialBase)
        : m_process({RKM5_SIM_PATH, "--units", std::to_string(units), "--serial-base",
                     std::to_string(serialBase), "--tcp-port", "0"}) {
        for (int i = 0; i < units; ++i) {
            const std::string line = m_process.NextLine([](const std::string& l) {
                return l.find(" tcp 127.0.0.1:") != std::string::npos;
            });
            EXPECT_FALSE(line.empty()) << m_process.Text();
            m_ports.push_back(line.empty() ? 0 : std::stoi(line.substr(line.rfind(':') + 1)));
        }
    }
    int Port(int i) const { return m_ports.at(static_cast<std::size_t>(i)); }
    // Signals the program; never anything else, should it not have started.
    void Signal(int signal) const {
        // kill with a pid of 0 would signal the test's own process group, so a missing pid stops
        // here.
        ASSERT_GT(m_process.Pid(), 0);
        ::kill(m_process.Pid(), signal);
    }

private:
    Process m_process;
    std::vector<int> m_ports;
};

// Open sets staleness to 10000 ms unless told otherwise, ticks every 100 ms and gives commands
// 10000 ms. The wait indicator gets the window as its owner before the window is shown.
class PlantOverview : public ::testing::Test {
protected:
    std::unique_ptr<PlantOverviewWindow> Open(int staleMs = 10000) {
        PlantOverviewOptions options;
        options.BrokerUrl = broker.Url();
        options.Plant.StaleMs = staleMs;
        options.TickMs = 100;
        options.CommandBudgetMs = 10000;
        auto window =
            std::make_unique<PlantOverviewWindow>(options, prompter, &waits, pause, nullptr);
        waits.SetOwner(window.get());
        window->show();
        return window;
    }

    // Members are built in declaration order and destroyed in reverse. The broker is therefore
    // made after the folder it is given and stopped before that folder goes.
    TempFolder folder;
    Broker broker{folder};
    FakePrompter prompter;
    WaitIndicator waits;
    SleepPause pause;
};

TEST_F(PlantOverview, ShowsTheAgentsUnitsWithTheirReadingsAndTrends) {
    Unit first("30001");
    Unit second("30002");
    // Error 3 on the first unit is what the State and Error columns are checked against below.
    first.unit.SetErrorCode(3);
    Agent agent(folder,
                Configuration({{"30001", first.server.Port()}, {"30002", second.server.Port()}}),
                broker.Url(), {}, "hall3");
    auto window = Open();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return RowHasReading(*window, "hall3", "30001") &&
                   RowHasReading(*window, "hall3", "30002");
        },
        kGuard))
        << agent.Log() << window->StatusLine()->text().toStdString();
    EXPECT_TRUE(window->Connected());

    const int row = RowOf(*window, "hall3", "30001");
    // The checks that follow read row 0, so 30001 must be first.
    ASSERT_EQ(row, 0);
    EXPECT_EQ(CellText(*window, row, PlantColumn::Station), "hall3 (online)");
    EXPECT_EQ(CellText(*window, row, PlantColumn::Unit), "30001");
    // The simulated unit reports error 3: marked as the local overview marks it.
    EXPECT_EQ(CellText(*window, row, PlantColumn::State), "error");
    EXPECT_EQ(CellText(*window, row, PlantColumn::Error).toStdString(), StatusCodeText(3));
    const SimUnitState sim = first.unit.State();
    EXPECT_EQ(CellText(*window, row, PlantColumn::InputVoltage),
              QString::number(sim.InputVoltageMv));
    const QString channelA = CellText(*window, row, PlantColumn::ChannelA);
    EXPECT_TRUE(channelA.contains(QStringLiteral("%1 / %2 °C")
                                      .arg(sim.Channels[0].ControllerTemp)
                                      .arg(sim.Channels[0].TesselTemp)))
        << channelA.toStdString();
    EXPECT_TRUE(channelA.startsWith(QStringLiteral("? 200 / ")));
    EXPECT_EQ(CellText(*window, row, PlantColumn::Mode), "command mode");
    EXPECT_TRUE(CellText(*window, row, PlantColumn::Age).endsWith(QStringLiteral(" s")));
    const QAbstractItemModel* model = window->Table()->model();
    // The second row shows its state but an empty station cell, so the station name heads its
    // group once.
    EXPECT_EQ(model->data(model->index(1, 1), Qt::DisplayRole).toString(), "connected");
    // The station heads its group once.
    EXPECT_EQ(model->data(model->index(1, 0), Qt::DisplayRole).toString(), "");

    // The agent takes no commands: the menu says so and sends none.
    std::unique_ptr<QMenu> menu(window->RowMenu(row));
    // Without --allow-commands this gives nullptr, whether "Switch on" is missing or disabled, and
    // an item stating this takes its place.
    EXPECT_EQ(Item(menu.get(), QStringLiteral("Switch on > Channel A")), nullptr);
    EXPECT_NE(Item(menu.get(), QStringLiteral("(the station's agent takes no commands)")), nullptr);

    // The trends draw what came since the overview opened, and what comes after.
    ChooseFromRowMenu(*window, row, QStringLiteral("Trends"));
    ASSERT_EQ(window->TrendsWindows().size(), 1u);
    TrendsWindow* trends = window->TrendsWindows()[0];
    trends->Redraw();
    // True once any series of controller temperature A holds at least one drawn line.
    auto drawn = [&] {
        for (const TrendsWindow::Series& series : trends->AllSeries()) {
            if (series.Of == Quantity::ControllerTemperatureA && !series.Lines.empty()) {
                return true;
            }
        }
        return false;
    };
    // A reading that arrives moves the window's range on to it.
    const auto to = trends->To();
    ASSERT_TRUE(QTest::qWaitFor([&] { return trends->To() > to; }, kGuard));
    trends->Redraw();
    EXPECT_TRUE(drawn());
}

TEST_F(PlantOverview, AStationWhoseAgentIsKilledIsMarkedOffline) {
    Unit unit("30001");
    Agent agent(folder, Configuration({{"30001", unit.server.Port()}}), broker.Url());
    auto window = Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowHasReading(*window, "st1", "30001"); }, kGuard));
    EXPECT_EQ(CellText(*window, 0, PlantColumn::State), "connected");
    // SIGKILL lets the agent neither publish nor disconnect, so only the broker's will can report
    // it.
    agent.Stop(SIGKILL);
    // The broker speaks the agent's will.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return CellText(*window, 0, PlantColumn::State) == "station offline"; }, kGuard));
    EXPECT_EQ(CellText(*window, 0, PlantColumn::Station), "st1 (offline)");
    EXPECT_EQ(window->Plant().Rows()[0].Overview.State, OverviewState::Lost);
}

TEST_F(PlantOverview, AUnitWhoseReadingsStopIsMarkedStale) {
    // A separate process, so that SIGSTOP can freeze this one unit. With serial base 40001 the
    // unit is called "40001".
    SimProgram sims(1, 40001);
    Unit other("30002");
    Agent agent(folder, Configuration({{"40001", sims.Port(0)}, {"30002", other.server.Port()}}),
                broker.Url());
    // Longer than a poll period, so that a unit that answers is never stale.
    auto window = Open(4500);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return RowHasReading(*window, "st1", "40001") && RowHasReading(*window, "st1", "30002");
        },
        kGuard));
    // Two polls more: never stale while readings come.
    const auto until = Clock::now() + std::chrono::milliseconds(6500);
    while (Clock::now() < until) {
        QTest::qWait(100);
        ASSERT_FALSE(window->Plant().Rows()[0].Stale || window->Plant().Rows()[1].Stale);
    }
    const int stopped = RowOf(*window, "st1", "40001");
    ASSERT_EQ(stopped, 1);
    // A stopped process keeps its socket open but answers nothing, so the readings stop without a
    // disconnect.
    sims.Signal(SIGSTOP);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Plant().Rows()[1].Stale; }, kGuard));
    EXPECT_EQ(CellText(*window, 1, PlantColumn::State), "no readings");
    EXPECT_TRUE(CellText(*window, 1, PlantColumn::Age).endsWith(QStringLiteral(" (stale)")));
    EXPECT_EQ(window->Plant().Rows()[1].Overview.State, OverviewState::Silent);
    // The unit that answers is not.
    EXPECT_EQ(CellText(*window, 0, PlantColumn::State), "connected");
    // Resumes the program; its row must leave the stale state again.
    sims.Signal(SIGCONT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Plant().Rows()[1].Stale; }, kGuard));
}

TEST_F(PlantOverview, CommandsFromTheRowsMenuReachTheUnitAndTheirAnswerIsShown) {
    Unit unit("30001");
    Agent agent(folder, Configuration({{"30001", unit.server.Port()}}), broker.Url(),
                {"--allow-commands"});
    auto window = Open();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Commands need both the agent's permission and a connected unit before the menu can
            // use them.
            const int row = RowOf(*window, "st1", "30001");
            return row >= 0 && window->Plant().Rows()[0].CommandsAllowed &&
                   window->Plant().Rows()[0].Overview.Connected;
        },
        kGuard));

    struct Row {
        const char* name;
        QString item;
        int milliamps; // what the dialog is given; 0: no dialog
        const char* question;
        const char* answer;
        std::function<bool()> done;
    };
    // Switching A on, and setting B to 800 mA, which the message follows with "Sending: IY F 800".
    // 5000 mA for C is refused with the allowed range and must never reach the unit.
    const Row rows[] = {
        {"switch_on", QStringLiteral("Switch on > Channel A"), 0,
         "Unit 30001 at station st1: switch channel A on?",
         "Unit 30001 at station st1, switch channel A on: done\n",
         [&] { return unit.unit.Channel(0).On; }},
        {"set_current", QStringLiteral("Set current > Channel B..."), 800,
         "Unit 30001 at station st1: set channel B to 800 mA?",
         "Unit 30001 at station st1, set channel B to 800 mA: done\nSending: IY F 800",
         [&] { return unit.unit.Channel(1).Current == 800; }},
        {"current_beyond_the_modules_range", QStringLiteral("Set current > Channel C..."), 5000,
         "Unit 30001 at station st1: set channel C to 5000 mA?",
         "Unit 30001 at station st1, set channel C to 5000 mA: Enter an integer between 200 and "
         "1800.",
         [&] { return unit.unit.Channel(2).Current != 5000; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        prompter.Messages.clear();
        prompter.Questions.clear();
        prompter.YesNoAnswers = {true};
        if (row.milliamps != 0) {
            // The person types the current over what the box holds and presses Enter.
            Gui::WhenModalIs([](QWidget* w) { return qobject_cast<QInputDialog*>(w) != nullptr; },
                             [&row](QWidget* w) {
                                 auto* box = w->findChild<QSpinBox*>();
                                 ASSERT_NE(box, nullptr);
                                 box->selectAll();
                                 QTest::keyClicks(box, QString::number(row.milliamps));
                                 QTest::keyClick(box, Qt::Key_Return);
                             });
        }
        ChooseFromRowMenu(*window, 0, row.item);
        ASSERT_EQ(prompter.Questions.size(), 1u);
        EXPECT_EQ(prompter.Questions[0], row.question);
        ASSERT_EQ(prompter.Messages.size(), 1u) << agent.Log();
        // The answer, then the lines the unit's log took in.
        EXPECT_EQ(prompter.Messages[0].substr(0, std::strlen(row.answer)), row.answer)
            << prompter.Messages[0];
        EXPECT_TRUE(row.done());
    }

    // No: nothing is sent.
    prompter.Messages.clear();
    // Answering no must give no message. The 300 ms wait gives any late command time to arrive,
    // yet channel A, switched on above, stays on.
    prompter.YesNoAnswers = {false};
    unit.unit.ClearReceivedCommands();
    ChooseFromRowMenu(*window, 0, QStringLiteral("Switch off > Channel A"));
    EXPECT_TRUE(prompter.Messages.empty());
    QTest::qWait(300);
    EXPECT_TRUE(unit.unit.Channel(0).On);

    // The whole station off: every channel of every unit that takes commands.
    prompter.YesNoAnswers = {true};
    // One question names every unit that takes commands, and one message ends with channel D done.
    // All four channels must then be off.
    ChooseFromRowMenu(*window, 0, QStringLiteral("Switch all channels of station st1 off"));
    ASSERT_EQ(prompter.Questions.back(), "Switch all channels of station st1 off (units 30001)?");
    ASSERT_EQ(prompter.Messages.size(), 1u);
    EXPECT_NE(prompter.Messages[0].find("switch channel D off: done"), std::string::npos)
        << prompter.Messages[0];
    for (int c = 0; c < 4; ++c) {
        EXPECT_FALSE(unit.unit.Channel(c).On) << c;
    }
}

// The stopped unit keeps the switch request waiting. The wait dialog must show what is awaited,
// and Stop waiting must end the request with its own message.
TEST_F(PlantOverview, WaitingForAnAnswerKeepsTheWindowAliveAndCanBeStopped) {
    SimProgram sims(1, 40001);
    Agent agent(folder, Configuration({{"40001", sims.Port(0)}}), broker.Url(),
                {"--allow-commands"});
    auto window = Open();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return RowHasReading(*window, "st1", "40001") &&
                   window->Plant().Rows()[0].CommandsAllowed;
        },
        kGuard));
    // The unit stops answering: the request waits behind the poll that waits on it.
    sims.Signal(SIGSTOP);
    prompter.YesNoAnswers = {true};
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // A 50 ms timer keeps counting only while the event loop runs, so at least 3 ticks show that
    // the wait did not block it.
    ticker.start(50);
    Gui::WhenModalIs(
        [this](QWidget*) { return waits.Dialog() != nullptr && waits.Dialog()->isVisible(); },
        [this](QWidget*) {
            EXPECT_TRUE(waits.WaitLine()->text().startsWith(
                QStringLiteral("Waiting for unit 40001 at station st1: answer to switch channel "
                               "B on")))
                << waits.WaitLine()->text().toStdString();
            QTest::mouseClick(waits.StopWaitingButton(), Qt::LeftButton);
        });
    ChooseFromRowMenu(*window, 0, QStringLiteral("Switch on > Channel B"));
    ASSERT_EQ(prompter.Messages.size(), 1u);
    EXPECT_EQ(prompter.Messages[0],
              "Unit 40001 at station st1, switch channel B on: no answer, the wait was stopped");
    // The event loop went on while the request waited.
    EXPECT_GE(ticks, 3);
    // Resumes the program, which stays stopped otherwise.
    sims.Signal(SIGCONT);
}

// The overview starts unconnected and empty. An http URL is refused in the status line, and the
// broker's URL followed by Return connects. Triggering the menu item again returns the same
// window.
TEST_F(Gui, ViewMenuOpensThePlantOverviewWhichAsksForItsBroker) {
    Start();
    TempFolder folder;
    Broker broker(folder);
    Unit unit("30001");
    Agent agent(folder, Configuration({{"30001", unit.server.Port()}}), broker.Url());
    QAction* item = Action(window->Menus(), QStringLiteral("Plant overview"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    PlantOverviewWindow* plant = window->PlantOverview();
    ASSERT_NE(plant, nullptr);
    EXPECT_TRUE(plant->isVisible());
    EXPECT_EQ(plant->StatusLine()->text(), "Not connected.");
    EXPECT_EQ(plant->Table()->model()->rowCount(), 0);
    // A URL that is none is refused in the status line.
    QTest::keyClicks(plant->UrlBox(), QStringLiteral("http://127.0.0.1"));
    QTest::mouseClick(plant->ConnectButton(), Qt::LeftButton);
    EXPECT_TRUE(plant->StatusLine()->text().startsWith(QStringLiteral("Not connected: ")));
    plant->UrlBox()->clear();
    QTest::keyClicks(plant->UrlBox(), QString::fromStdString(broker.Url()));
    QTest::keyClick(plant->UrlBox(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowHasReading(*plant, "st1", "30001"); }, kGuard))
        << plant->StatusLine()->text().toStdString();
    EXPECT_TRUE(plant->StatusLine()->text().endsWith(QStringLiteral(" connected")));
    // The same window comes up again.
    item->trigger();
    EXPECT_EQ(window->PlantOverview(), plant);
}

TEST_F(Gui, ThePlantOverviewConnectsAtOnceToTheBrokerThePublishingSettingsName) {
    TempFolder folder;
    Broker broker(folder);
    Unit unit("30001");
    Agent agent(folder, Configuration({{"30001", unit.server.Port()}}), broker.Url());
    // Written before Start so that the settings name the broker when the overview opens. Binary
    // mode keeps the CRLF line endings as written.
    std::ofstream(fs.profilePath, std::ios::binary)
        << "[Publish]\r\nBrokerUrl=\"" << broker.Url() << "\"\r\n";
    Start();
    Action(window->Menus(), QStringLiteral("Plant overview"))->trigger();
    PlantOverviewWindow* plant = window->PlantOverview();
    ASSERT_NE(plant, nullptr);
    EXPECT_EQ(plant->UrlBox()->text().toStdString(), broker.Url());
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowHasReading(*plant, "st1", "30001"); }, kGuard));
}

} // namespace
