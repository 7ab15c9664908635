/*
 * Checks automatic reconnect of a lost TCP unit through the window. A test server is stopped and
 * restarted on the same port, the page's error poll notices the loss, and the reconnect service's
 * fake timers are fired by hand to step through the tries. The helpers need a fixed order:
 * SwitchReconnect to turn the menu option on, then ConnectTo, Lose, and only then NextTry or
 * RetryDelay, which look up the retry timer of page 0. The tests check the delays between tries,
 * the tab and status texts, log lines, the saved profile setting and whether a message box
 * appears.
 */
#include "GuiRig.h"
#include "gui/ElidedLabel.h"
#include "platform/PublishProfile.h"
#include "system/AutoReconnect.h"

#include <QTest>
#include <QToolButton>

#include <algorithm>

namespace {

// A simulated unit whose server the test stops and starts again on the same port.
struct RestartableUnit {
    // Members are built in declaration order (unit, server, port), so the server gets a built unit
    // and port is read from a live server; Start binds that port again.
    RestartableUnit() : server(std::make_unique<SimTcpServer>(unit)), port(server->Port()) {}
    // Destroying the server closes the connection, which is how the unit is lost.
    void Stop() { server.reset(); }
    // Reusing the port lets the page's stored IpPort reach the new server.
    void Start() { server = std::make_unique<SimTcpServer>(unit, port); }
    SimUnit unit;
    std::unique_ptr<SimTcpServer> server;
    std::uint16_t port;
};

class Reconnect : public Gui {
public:
    void SetUp() override { Start(); }
    // Page timers and retry timers are separate FakeTimers; the reference dynamic_cast throws
    // std::bad_cast if the rig installed another timer type.
    FakeTimers& PageTimers() { return dynamic_cast<FakeTimers&>(Page(0).Timers()); }
    FakeTimers& RetryTimers() { return dynamic_cast<FakeTimers&>(system->Reconnect().Timers()); }
    // The item toggles, so a second call switches reconnect off again, as the last test does.
    void SwitchReconnect() {
        QAction* item =
            Action(window->Menus(), QStringLiteral("Reconnect lost units automatically"));
        ASSERT_NE(item, nullptr);
        item->trigger();
        QApplication::processEvents();
    }
    // A fatal ASSERT in this void helper only returns from the helper, and the calling test goes
    // on.
    void ConnectTo(RestartableUnit& unit) {
        CLumatrelDlg& page = Page(0);
        page.SelectedIf = "TCP";
        page.IpAdr = "127.0.0.1";
        page.IpPort = unit.port;
        page.RefreshMenuAndToolbar();
        system->TabCtrl.SelectPage(0);
        page.ConnectSelected();
        QApplication::processEvents();
        ASSERT_NE(page.Link, nullptr);
    }
    // The unit goes away and the next error poll finds it gone.
    void Lose(RestartableUnit& unit) {
        unit.Stop();
        // Firing this page timer runs the error poll that finds the closed link.
        PageTimers().Fire(3);
        QApplication::processEvents();
        ASSERT_EQ(Page(0).Link, nullptr);
    }
    // The retry timer of the first page fires, as the clock would have it.
    void NextTry() {
        // An empty timer means no retry is pending for page 0.
        const std::optional<int> timer = system->Reconnect().TimerOf(Page(0));
        ASSERT_TRUE(timer.has_value());
        RetryTimers().Fire(*timer);
        QApplication::processEvents();
    }
    // Running maps a timer id to its interval in ms; nullopt means no retry is pending or its
    // timer is stopped.
    std::optional<int> RetryDelay() {
        const std::optional<int> timer = system->Reconnect().TimerOf(Page(0));
        if (!timer || RetryTimers().Running.count(*timer) == 0) {
            return std::nullopt;
        }
        return RetryTimers().Running.at(*timer);
    }
    // rfind(start, 0) can only match at position 0, so this is a prefix test over every log line.
    bool Logged(const std::string& start) {
        const auto& log = Page(0).Controls.LogEntries;
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& line) { return line.rfind(start, 0) == 0; });
    }
    QString TabText() const { return window->TabBar()->tabText(0); }
    QString Status() const { return window->StatusLine()->Text(); }
};

TEST_F(Reconnect, ALostUnitIsTriedOnTheScheduleAndComesBackWithoutABox) {
    SwitchReconnect();
    EXPECT_TRUE(system->Controls.ReconnectChecked);
    EXPECT_TRUE(ReadReconnectLostUnits(fs.profilePath));
    RestartableUnit unit;
    ConnectTo(unit);

    Lose(unit);
    EXPECT_TRUE(fs.prompter.Messages.empty());
    EXPECT_TRUE(Logged("-> TCP connection lost RKM5 SerialNumber: "));
    EXPECT_TRUE(TabText().contains(QStringLiteral("reconnecting, try 1")))
        << TabText().toStdString();
    EXPECT_TRUE(Status().contains(QStringLiteral("reconnecting: try 1 in 1 s")))
        << Status().toStdString();
    // Delays observed here: 1000, 2000, 5000, 10000, then 30000 for every later try.
    EXPECT_EQ(RetryDelay(), 1000);

    // The unit is still away: each failed try waits longer, the tab counting the tries.
    struct Step {
        int Try;
        int DelayMs;
    };
    for (const Step step :
         {Step{2, 2000}, Step{3, 5000}, Step{4, 10000}, Step{5, 30000}, Step{6, 30000}}) {
        NextTry();
        SCOPED_TRACE(step.Try);
        EXPECT_EQ(Page(0).Link, nullptr);
        EXPECT_EQ(RetryDelay(), step.DelayMs);
        EXPECT_TRUE(TabText().contains(QStringLiteral("reconnecting, try %1").arg(step.Try)))
            << TabText().toStdString();
        EXPECT_EQ(system->Reconnect().StateOf(Page(0))->Attempt, step.Try);
    }
    // Any matching line in the whole log passes, so these do not check order.
    EXPECT_TRUE(Logged("-> Reconnecting automatically, try 5"));
    EXPECT_TRUE(Logged("-> No connection, next try in 30 s"));

    // The server is back before try 6, so that try connects and the retry state is dropped.
    unit.Start();
    NextTry();
    EXPECT_NE(Page(0).Link, nullptr);
    EXPECT_TRUE(Logged("-> Reconnected automatically at try 6"));
    EXPECT_FALSE(system->Reconnect().StateOf(Page(0)).has_value());
    EXPECT_TRUE(TabText().startsWith(QStringLiteral("TCP:"))) << TabText().toStdString();
    EXPECT_TRUE(Status().contains(QStringLiteral("reconnected at try 6")))
        << Status().toStdString();
    EXPECT_TRUE(fs.prompter.Messages.empty());
}

TEST_F(Reconnect, AManualDisconnectOrConnectEndsTheRetries) {
    SwitchReconnect();
    RestartableUnit unit;
    // The page's toolbar: its first button connects, its second disconnects.
    const std::pair<const char*, int> buttons[] = {{"Disconnect", 1}, {"Connect", 0}};
    for (const auto& [item, button] : buttons) {
        SCOPED_TRACE(item);
        ConnectTo(unit);
        Lose(unit);
        ASSERT_TRUE(system->Reconnect().StateOf(Page(0)).has_value());
        // The id is read before the click, because afterwards the state is gone and its timer can
        // no longer be looked up.
        const std::optional<int> timer = system->Reconnect().TimerOf(Page(0));
        unit.Start();
        QToolButton* press = ToolbarButton(Shown().Toolbar(), button);
        ASSERT_NE(press, nullptr);
        ASSERT_TRUE(press->isEnabled());
        QTest::mouseClick(press, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_FALSE(system->Reconnect().StateOf(Page(0)).has_value());
        EXPECT_EQ(RetryTimers().Running.count(*timer), 0u);
        EXPECT_TRUE(Logged("-> Automatic reconnect ended by the operator"));
        EXPECT_TRUE(fs.prompter.Messages.empty());
        // A link made by the Connect press is closed so the page ends without a link.
        if (Page(0).Link != nullptr) {
            Page(0).DisconnectTcp();
        }
    }
}

// Reconnect is off by default, so the loss gives exactly one box whose text starts with the
// lost-connection line.
TEST_F(Reconnect, SwitchedOffTheLossIsToldInABoxAsBefore) {
    EXPECT_FALSE(system->Controls.ReconnectChecked);
    RestartableUnit unit;
    ConnectTo(unit);
    Lose(unit);
    ASSERT_EQ(fs.prompter.Messages.size(), 1u);
    EXPECT_EQ(fs.prompter.Messages[0].rfind("TCP connection lost RKM5 SerialNumber: ", 0), 0u);
    EXPECT_FALSE(system->Reconnect().StateOf(Page(0)).has_value());
    EXPECT_TRUE(RetryTimers().Running.empty());

    // Switched on, then off again while the unit is tried: it is left lost, and kept off.
    SwitchReconnect();
    // The first Lose stopped the server, so it is restarted before connecting again.
    unit.Start();
    ConnectTo(unit);
    Lose(unit);
    ASSERT_TRUE(system->Reconnect().StateOf(Page(0)).has_value());
    // The second toggle switches it off while a retry is pending: state and timers go, the profile
    // reads false and no second box appears.
    SwitchReconnect();
    EXPECT_FALSE(system->Reconnect().StateOf(Page(0)).has_value());
    EXPECT_TRUE(RetryTimers().Running.empty());
    EXPECT_TRUE(Logged("-> Automatic reconnect switched off"));
    EXPECT_FALSE(ReadReconnectLostUnits(fs.profilePath));
    EXPECT_EQ(fs.prompter.Messages.size(), 1u);
}

} // namespace
