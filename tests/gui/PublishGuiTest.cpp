/*
 * Drives the main window on the offscreen platform against a real MQTT broker from the agent rig,
 * and checks what a subscriber prints once publishing is switched on in the Publish dialog. The
 * Publish fixture opens the dialog through its menu item and plays the person with keystrokes and
 * mouse clicks on the dialog's fields and buttons. Await then polls the subscriber's output while
 * processing the window's events, because the window's own ticks build the messages. The tests
 * cover the station status and a unit's state, readings and log; a unit reconnected automatically;
 * where the password is kept; an unreachable broker; and settings the dialog refuses.
 */
#include "GuiRig.h"
#include "agent/AgentRig.h"
#include "gui/ElidedLabel.h"
#include "gui/PublishDialog.h"
#include "platform/PublishProfile.h"
#include "support/FileText.h"
#include "system/AutoReconnect.h"
#include "telemetry/DesktopPublisher.h"
#include "telemetry/PageState.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace {

using agent_rig::Broker;
using agent_rig::OnTopic;
using agent_rig::PayloadOf;
using agent_rig::Process;
using agent_rig::StateIs;

// The window on the offscreen platform beside a real broker on a loopback port; the person
// sets publishing up in the dialog, and the test reads what the broker passes on as
// mosquitto_sub prints it.
class Publish : public Gui {
public:
    // The page's timers must be FakeTimers in this rig; a reference dynamic_cast throws
    // std::bad_cast otherwise, so the test fails instead of firing nothing.
    FakeTimers& TimersOf(int i) { return dynamic_cast<FakeTimers&>(Page(i).Timers()); }

    // Opens "Publish to broker..." and lets act play the person in the dialog; act ends it.
    void InDialog(const std::function<void(PublishDialog&)>& act) {
        // Set by the modal hook and checked after the trigger, so a dialog that never opened fails
        // the test instead of passing with act never run.
        bool came = false;
        // The hook is registered before the trigger because the dialog runs modally inside
        // trigger(); only a hook already in place can reach it, and act has to close it for
        // trigger() to return.
        WhenModalIs([](QWidget* modal) { return qobject_cast<PublishDialog*>(modal) != nullptr; },
                    [&](QWidget* modal) {
                        came = true;
                        act(*qobject_cast<PublishDialog*>(modal));
                    });
        QAction* item = Action(window->Menus(), QStringLiteral("Publish to broker..."));
        ASSERT_NE(item, nullptr);
        item->trigger();
        EXPECT_TRUE(came);
    }
    static void Type(QLineEdit* edit, const std::string& text) {
        // Clearing first makes the typed text replace whatever the dialog showed, such as values
        // kept from an earlier opening; an empty text leaves the field empty.
        edit->clear();
        QTest::keyClicks(edit, QString::fromStdString(text));
    }
    static void Press(PublishDialog& dialog, QDialogButtonBox::StandardButton which) {
        // A real mouse click, not a call, so the dialog's own Ok and Cancel handling, its checks
        // included, runs as it would for the person.
        QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(which), Qt::LeftButton);
    }
    // Publishing switched on to url as station "desk", with a login when given.
    void SwitchOn(const std::string& url, const std::string& user = "",
                  const std::string& password = "") {
        InDialog([&](PublishDialog& dialog) {
            // Space toggles the box, so SwitchOn assumes publishing starts off, as on a fresh
            // profile; on a checked box it would switch publishing off.
            QTest::keyClick(dialog.Enabled, Qt::Key_Space);
            Type(dialog.BrokerUrl, url);
            Type(dialog.Station, "desk");
            // With the default arguments the user and password fields end up empty.
            Type(dialog.Username, user);
            Type(dialog.Password, password);
            Press(dialog, QDialogButtonBox::Ok);
        });
    }
    // The first line sub printed that match takes, the window's events handled meanwhile
    // (its ticks build the messages); empty after the guard.
    static std::string Await(Process& sub, const std::function<bool(const std::string&)>& match) {
        // The whole wait is bounded by the rig's guard; each round below waits at most 50 for a
        // line.
        const auto end = agent_rig::Clock::now() + std::chrono::milliseconds(agent_rig::kGuardMs);
        while (agent_rig::Clock::now() < end) {
            // The test thread is also the GUI thread, so the window's timers and its publisher
            // only run here, between the reads.
            QApplication::processEvents();
            // Rewinding each round searches the whole output again from its start, so the first
            // matching line ever printed is returned, not the newest one.
            sub.Rewind();
            const std::string line = sub.NextLine(match, 50);
            if (!line.empty()) {
                return line;
            }
        }
        // Empty means nothing matched before the guard; callers test .empty() and print
        // sub->Text() to show what did arrive.
        return {};
    }
    QString Status() const { return window->StatusLine()->Text(); }

    // Holds the broker's files for each test, and the password file in the login test.
    TempFolder folder;
};

TEST_F(Publish, TheBrokerSeesTheStationTheUnitsStateItsReadingsAndItsLog) {
    // The broker is started before the window so it is already listening when publishing is
    // switched on.
    Broker broker(folder);
    Start();
    // The # wildcard takes every topic under the station, so this one subscriber sees status, unit
    // state, readings and log.
    std::unique_ptr<Process> sub = broker.Subscribe("lumatrel/desk/#");
    SwitchOn(broker.Url());
    // mosquitto_sub prints the topic, a space and the payload, so the whole line is compared.
    EXPECT_EQ(Await(*sub, OnTopic("lumatrel/desk/status")), "lumatrel/desk/status online");

    LocalUnit unit;
    Connect(0, unit);
    // The unit's topic level is taken from the page, not written out, so the test follows whatever
    // name the page gives the unit.
    const std::string name = PageUnitName(Page(0), 1);
    const std::string state = Await(*sub, StateIs("lumatrel/desk/" + name + "/state", "connected"));
    ASSERT_FALSE(state.empty()) << sub->Text();
    EXPECT_EQ(PayloadOf(state)["interface"], "TCP");
    EXPECT_EQ(PayloadOf(state)["address"], "127.0.0.1:" + std::to_string(unit.server.Port()));
    EXPECT_FALSE(
        Await(
            *sub,
            [&](const std::string& line) {
                // Log lines go out one per message, their text under "line"; find accepts the
                // connect message anywhere inside it.
                return agent_rig::TopicOf(line) == "lumatrel/desk/" + name + "/log" &&
                       PayloadOf(line).value("line", "").find("TCP connection opend sucessfully") !=
                           std::string::npos;
            })
            .empty())
        << sub->Text();

    // One monitoring round, 3 s on the readings' clock after the connect.
    fs.UtcNow += 3000;
    // Timers 1 to 3 of the page are fired once each, after the clock moved 3000 ms.
    for (int id : {1, 2, 3}) {
        TimersOf(0).Fire(id);
    }
    const std::string readings = Await(*sub, OnTopic("lumatrel/desk/" + name + "/readings"));
    ASSERT_FALSE(readings.empty()) << sub->Text();
    EXPECT_TRUE(PayloadOf(readings)["controller_temperature_A"].is_number()) << readings;
    EXPECT_TRUE(PayloadOf(readings)["error_code"].is_number()) << readings;
    // No command topic is subscribed by the window: nothing reaches the unit from the broker.
    broker.Publish("lumatrel/desk/" + name + "/cmd",
                   R"({"id":"1","op":"switch","channel":"A","on":true})");
    // One round of events gives the window its chance to act on the command before the result
    // topic is looked for.
    QApplication::processEvents();
    sub->Rewind();
    // No result line within 300 means no reply to the command was published.
    EXPECT_TRUE(sub->NextLine(OnTopic("lumatrel/desk/" + name + "/cmd/result"), 300).empty());
    // The prompter records every message box, so an empty list shows the command raised none.
    EXPECT_TRUE(fs.prompter.Messages.empty());

    // The log cleared and refilled past its former length between two ticks: every line
    // after the clearing goes out, the first included.
    window->Publisher().Tick();
    const std::size_t before = Page(0).Controls.LogEntries.size();
    QTest::mouseClick(ToolbarButton(Shown().Toolbar(), 4), Qt::LeftButton);
    ASSERT_TRUE(Page(0).Controls.LogEntries.empty());
    Page(0).AppendLog("first line after clearing", 0);
    // The loop runs before + 1 times: with before = 5 the log gets 1 + 6 = 7 lines, longer than
    // the 5 it had, so its length alone would not reveal the clearing.
    for (std::size_t i = 0; i <= before; ++i) {
        Page(0).AppendLog("filler " + std::to_string(i), 0);
    }
    window->Publisher().Tick();
    EXPECT_FALSE(Await(*sub,
                       [&](const std::string& line) {
                           return agent_rig::TopicOf(line) == "lumatrel/desk/" + name + "/log" &&
                                  PayloadOf(line).value("line", "") == "first line after clearing";
                       })
                     .empty())
        << sub->Text();
}

TEST_F(Publish, AUnitReconnectedAutomaticallyIsPublishedLostThenReconnectingThenConnected) {
    Broker broker(folder);
    Start();
    // Triggering the menu item switches automatic reconnecting on; it starts off.
    Action(window->Menus(), QStringLiteral("Reconnect lost units automatically"))->trigger();
    SimUnit simulated;
    // The server is held by unique_ptr so reset() can close it later, and its port is saved to
    // open a new server on the same address.
    auto server = std::make_unique<SimTcpServer>(simulated);
    const std::uint16_t port = server->Port();
    CLumatrelDlg& page = Page(0);
    // The page's interface and address are set directly and connected without its connect dialog.
    page.SelectedIf = "TCP";
    page.IpAdr = "127.0.0.1";
    page.IpPort = port;
    page.RefreshMenuAndToolbar();
    page.ConnectSelected();
    ASSERT_NE(page.Link, nullptr);
    std::unique_ptr<Process> sub = broker.Subscribe("lumatrel/desk/#");
    SwitchOn(broker.Url());
    // The topic uses the name the page shows now; after reconnecting, the unit is published under
    // another one.
    const std::string topic = "lumatrel/desk/" + PageUnitName(page, 1) + "/state";
    ASSERT_FALSE(Await(*sub, StateIs(topic, "connected")).empty()) << sub->Text();

    server.reset();
    // Firing timer 3 alone is enough for the page to find the closed server and lose the link.
    TimersOf(0).Fire(3);
    const std::string lost = Await(*sub, StateIs(topic, "lost"));
    ASSERT_FALSE(lost.empty()) << sub->Text();
    // The first loss reports attempt 1 with a retry in 1 s; the failed retry below reports attempt
    // 2 with 2 s, so the wait grows with the attempt.
    EXPECT_EQ(PayloadOf(lost)["attempt"], 1);
    EXPECT_EQ(PayloadOf(lost)["retry_in_s"], 1);

    // The reconnecting keeps its own FakeTimers; TimerOf(page) names the page's retry timer and is
    // dereferenced, so a retry must be pending here.
    auto& retries = dynamic_cast<FakeTimers&>(system->Reconnect().Timers());
    // This retry runs while no server listens, so it fails and the unit is published as
    // reconnecting.
    retries.Fire(*system->Reconnect().TimerOf(page));
    const std::string reconnecting = Await(*sub, StateIs(topic, "reconnecting"));
    ASSERT_FALSE(reconnecting.empty()) << sub->Text();
    EXPECT_EQ(PayloadOf(reconnecting)["attempt"], 2);
    EXPECT_EQ(PayloadOf(reconnecting)["retry_in_s"], 2);

    // The new server takes the old port so the address the page kept reaches it.
    server = std::make_unique<SimTcpServer>(simulated, port);
    retries.Fire(*system->Reconnect().TimerOf(page));
    ASSERT_NE(page.Link, nullptr);
    // Connected again, the unit is published under the serial number it reported; the name it
    // was followed under until then is no longer watched.
    const std::string renamed = "lumatrel/desk/" + PageUnitName(page, 1) + "/state";
    EXPECT_EQ(PageUnitName(page, 1), "10001");
    EXPECT_FALSE(Await(*sub, StateIs(renamed, "connected")).empty()) << sub->Text();
    // The old topic is told the unit stopped, so a subscriber to that name is not left at
    // reconnecting.
    EXPECT_FALSE(Await(*sub, StateIs(topic, "stopped")).empty()) << sub->Text();
    EXPECT_TRUE(fs.prompter.Messages.empty());
}

TEST_F(Publish, ThePasswordIsKeptInAFileOnlyTheUserMayReadAndInNoConfiguration) {
    const std::string passwords = (folder.Path() / "passwords").string();
    // mosquitto_passwd -b adds the login to an existing file, so an empty one is written first.
    agent_rig::WriteFile(passwords, "");
    ASSERT_EQ(agent_rig::RunToEnd(
                  {ProgramPath("mosquitto_passwd"), "-b", passwords, "operator", "s3cret-word"}),
              0);
    Broker::Options options;
    options.PasswordFile = passwords;
    Broker broker(folder, options);
    // The rig's subscriber logs in with these, since the broker now asks for a password.
    broker.ClientUser = "operator";
    broker.ClientPassword = "s3cret-word";
    Start();
    std::unique_ptr<Process> sub = broker.Subscribe("lumatrel/desk/status");
    // A wrong password is refused, and the status line says so; the right one is taken.
    SwitchOn(broker.Url(), "operator", "guess");
    // QTRY polls, handling events, for up to 10000 ms until the refusal shows.
    QTRY_VERIFY_WITH_TIMEOUT(Status().contains(QStringLiteral("refused the connection")), 10000);
    // Only the password is retyped; the box stays checked from the first opening, and pressing
    // Space here would switch publishing off.
    InDialog([&](PublishDialog& dialog) {
        Type(dialog.Password, "s3cret-word");
        Press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(Await(*sub, OnTopic("lumatrel/desk/status")), "lumatrel/desk/status online");
    EXPECT_FALSE(Status().contains(QStringLiteral("refused"))) << Status().toStdString();
    const std::string passwordFile = BrokerPasswordPath(fs.profilePath);
    struct stat info {};
    ASSERT_EQ(::stat(passwordFile.c_str(), &info), 0);
    // Masking with 0777 keeps the permission bits; 0600 means only the owner may read and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadFile(passwordFile), "s3cret-word\n");
    const std::string profile = ReadFile(fs.profilePath);
    EXPECT_EQ(profile.find("s3cret-word"), std::string::npos) << profile;
    // The profile keeps the user name, while the password lives only in the separate file.
    EXPECT_NE(profile.find("operator"), std::string::npos) << profile;

    const std::string saved = (folder.Path() / "units.ini").string();
    // The queued answer is taken by the next file dialog, which the save below opens.
    fs.prompter.FileAnswers.push_back(saved);
    // The action's text holds its shortcut after a tab, so the lookup needs the text as it stands.
    Action(window->Menus(), QStringLiteral("Save configuration\tCtrl+S"))->trigger();
    QApplication::processEvents();
    const std::string configuration = ReadFile(saved);
    ASSERT_FALSE(configuration.empty());
    // Neither the login nor anything of the publishing settings goes into a saved unit
    // configuration.
    for (const char* secret : {"s3cret-word", "operator", "Publish"}) {
        EXPECT_EQ(configuration.find(secret), std::string::npos) << secret;
    }

    // The dialog comes up again with what was kept, the password among it.
    InDialog([&](PublishDialog& dialog) {
        EXPECT_TRUE(dialog.Enabled->isChecked());
        EXPECT_EQ(dialog.Password->text(), QStringLiteral("s3cret-word"));
        EXPECT_EQ(dialog.Password->echoMode(), QLineEdit::Password);
        // Cancel closes the dialog without changing the kept settings.
        Press(dialog, QDialogButtonBox::Cancel);
    });
}

TEST_F(Publish, ABrokerThatCannotBeReachedShowsInTheStatusLineAndInNoBox) {
    Start();
    // Nothing listens on this free port, so every connect attempt fails.
    const int port = agent_rig::FreePortOrFail();
    SwitchOn("mqtt://127.0.0.1:" + std::to_string(port));
    // The reason stays in view between the tries, the wait before the next beside it.
    QTRY_VERIFY_WITH_TIMEOUT(Status().contains(QStringLiteral("not reached")) &&
                                 Status().contains(QStringLiteral("next try in")),
                             10000);
    // The status line names the publishing as its source, and no box or modal window is shown.
    EXPECT_TRUE(Status().contains(QStringLiteral("Publishing: broker"))) << Status().toStdString();
    EXPECT_TRUE(fs.prompter.Messages.empty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The window goes on answering meanwhile.
    LocalUnit unit;
    // A unit still connects while the publisher keeps retrying.
    Connect(0, unit);
    EXPECT_NE(Page(0).Link, nullptr);
}

TEST_F(Publish, TheDialogKeepsSettingsThatCannotBeUsedFromTheProfile) {
    Start();
    struct Row {
        const char* Name;
        const char* Url;
        const char* Station;
        const char* Problem;
    };
    // Each row is an unusable setting and a piece of text the dialog's problem label must contain.
    const Row rows[] = {
        {"NoScheme", "127.0.0.1:1883", "desk", "mqtt://HOST[:PORT]"},
        {"PortOutOfRange", "mqtt://127.0.0.1:65536", "desk", "port"},
        {"StationWithLevel", "mqtt://127.0.0.1:1883", "a/b", "station"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        InDialog([&](PublishDialog& dialog) {
            // After a Cancel the dialog reopens with the profile's settings, so the box is checked
            // only when not already checked.
            if (!dialog.Enabled->isChecked()) {
                QTest::keyClick(dialog.Enabled, Qt::Key_Space);
            }
            ASSERT_TRUE(dialog.Enabled->isChecked());
            Type(dialog.BrokerUrl, row.Url);
            Type(dialog.Station, row.Station);
            Press(dialog, QDialogButtonBox::Ok);
            // Ok with a bad setting keeps the dialog open and shows the problem instead of closing
            // it.
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_TRUE(dialog.Problem->isVisible());
            EXPECT_TRUE(dialog.Problem->text().contains(QString::fromUtf8(row.Problem)))
                << dialog.Problem->text().toStdString();
            // Cancel closes the dialog so trigger() returns and the next row can start.
            Press(dialog, QDialogButtonBox::Cancel);
        });
        // Nothing refused was saved: the profile stays disabled and the publisher stays off.
        EXPECT_FALSE(ReadPublishProfile(fs.profilePath).Enabled);
        EXPECT_FALSE(window->Publisher().Publishing());
    }
    // The border: a usable address is taken.
    InDialog([&](PublishDialog& dialog) {
        // Publishing is switched off so the address is saved without a connection being tried.
        if (dialog.Enabled->isChecked()) {
            QTest::keyClick(dialog.Enabled, Qt::Key_Space);
        }
        ASSERT_FALSE(dialog.Enabled->isChecked());
        // 65535 is the highest port, one below the refused 65536.
        Type(dialog.BrokerUrl, "mqtt://127.0.0.1:65535");
        Type(dialog.Station, "desk");
        Press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(ReadPublishProfile(fs.profilePath).BrokerUrl, "mqtt://127.0.0.1:65535");
    EXPECT_FALSE(window->Publisher().Publishing());
}

} // namespace
