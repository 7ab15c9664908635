// The window while the core waits on a unit that went silent: the busy indicator names the
// unit and the wait, "Stop waiting" ends it as its time limit would, nothing the person does
// behind the indicator reaches the core, ticks due meanwhile come once afterwards, and the
// boxes of lost units come one after the other.
#include "GuiRig.h"
#include "gui/QtTimers.h"
#include "gui/WaitIndicator.h"
#include "link/CRKM5Tcpio.h"
#include "platform/Format.h"
#include "support/TricklingPeer.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// What the indicator showed when the test looked.
struct IndicatorLook {
    std::string WaitLine;
    std::string StageLine;
    bool StopWaitingEnabled = false;
    bool StopAfterUnitShown = false;
};

class WaitGui : public Gui {
public:
    WaitGui() {
        SimIdentity identity = second.unit.Identity();
        identity.SerialNumber = "10002";
        second.unit.SetIdentity(identity);
    }
    // The window with real timers and the busy indicator as its wait hook, the first unit (and
    // the second, with both) connected, the first silent (and the second, with bothSilent).
    void StartWithSilentUnit(bool both, bool bothSilent = false, bool realBoxes = false) {
        StartWaiting(realBoxes);
        ConnectQuietly(0, first);
        if (both) {
            ConnectQuietly(1, second);
        }
        Silence(first);
        if (bothSilent) {
            Silence(second);
        }
    }
    IndicatorLook Look() const {
        return {indicator.WaitLine()->text().toStdString(),
                indicator.StageLine()->text().toStdString(),
                indicator.StopWaitingButton()->isEnabled(),
                indicator.StopAfterUnitButton()->isVisible()};
    }
    // The window with real timers and the busy indicator as its wait hook.
    void StartWaiting(bool realBoxes = false) {
        UnitServices services = fs.Services();
        Prompter& prompter = realBoxes ? static_cast<Prompter&>(qtPrompter) : fs.prompter;
        services.waits = &indicator;
        system = std::make_unique<CTabDlg>(
            UnitServices{prompter, services.pause, qtTimers, services.dialogs, services.adapters,
                         services.discoveryPort, services.profilePath, services.clock,
                         services.configurationFolder, &indicator, services.utcClock});
        window = std::make_unique<SystemWindow>(*system);
        indicator.SetOwner(window.get());
        qtPrompter.SetFallbackOwner(window.get());
        system->OnInitDialog();
        window->show();
        QApplication::setActiveWindow(window.get());
        QApplication::processEvents();
    }
    // Connects page i to the unit and leaves its monitoring off, so that only what a test
    // starts ticks.
    void ConnectQuietly(int i, LocalUnit& unit) {
        while (system->UnitCount <= i) {
            system->AddUnit();
        }
        Connect(i, unit);
        Page(i).StopMonitorTimers();
    }
    static void Silence(LocalUnit& unit) {
        SimFaults faults = unit.unit.Faults();
        faults.Silent = true;
        unit.unit.SetFaults(faults);
    }
    // Sends a command from page i's command line, as a person types and clicks it.
    void SendFromCommandLine(int i, const QString& command) {
        system->TabCtrl.SelectPage(i);
        QApplication::processEvents();
        Shown().CommandBox()->lineEdit()->clear();
        QTest::keyClicks(Shown().CommandBox()->lineEdit(), command);
        QTest::mouseClick(Shown().SendButton(), Qt::LeftButton);
    }
    // As WhenModalIs, with room for the waits and boxes of a slow (sanitizer) build.
    static void WhenUp(std::function<bool(QWidget*)> is, std::function<void(QWidget*)> f) {
        WhenModalIs(std::move(is), std::move(f), 4000);
    }
    static bool IsIndicator(QWidget* w) { return w->property(WaitIndicator::kMarker).toBool(); }
    static bool IsBox(QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; }
    void WhenIndicatorUp(std::function<void()> f) {
        WhenUp(IsIndicator, [f](QWidget*) { f(); });
    }
    void StopWaiting() { QTest::mouseClick(indicator.StopWaitingButton(), Qt::LeftButton); }
    std::string Who(const LocalUnit& unit, const char* serial) const {
        return Format("RKM5 %s (TCP 127.0.0.1:%d)", serial, unit.server.Port());
    }
    static int VisibleBoxes() {
        int boxes = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            boxes += IsBox(w) && w->isVisible() ? 1 : 0;
        }
        return boxes;
    }

    WaitIndicator indicator;
    QtTimerFactory qtTimers;
    LocalUnit first;
    LocalUnit second{{1, 1, 1, 1}, 301};
};

bool StartsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

TEST_F(WaitGui, TheIndicatorNamesTheSilentUnitAndStopWaitingEndsTheWaitWithTheFailure) {
    StartWithSilentUnit(false);
    const std::size_t before = Page(0).Controls.LogEntries.size();
    IndicatorLook look;
    WhenIndicatorUp([&] {
        look = Look();
        StopWaiting();
    });
    SendFromCommandLine(0, QStringLiteral("TE"));

    EXPECT_TRUE(StartsWith(look.WaitLine, "Waiting for " + Who(first, "10001") + ": reply to TE, "))
        << look.WaitLine;
    EXPECT_TRUE(QString::fromStdString(look.WaitLine).endsWith(QStringLiteral(" s of 3.0 s")));
    EXPECT_EQ(look.StageLine, "");
    EXPECT_TRUE(look.StopWaitingEnabled);
    EXPECT_FALSE(look.StopAfterUnitShown);
    // The wait failed as at its time limit: the same log lines and box, and the indicator
    // is gone.
    const Texts& log = Page(0).Controls.LogEntries;
    ASSERT_GE(log.size(), before + 3);
    EXPECT_EQ(Texts(log.begin() + static_cast<std::ptrdiff_t>(before),
                    log.begin() + static_cast<std::ptrdiff_t>(before) + 3),
              (Texts{"Send > TE",
                     "++ IO-Error -4008 thrown: GetResponse failed with error code 11 (stopped by "
                     "the operator)",
                     "  Exception: IO-error on Tcp interface"}));
    EXPECT_EQ(fs.prompter.Messages, Texts{"TCP connection lost RKM5 SerialNumber: 10001"});
    EXPECT_EQ(indicator.Dialog(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A reply read in several parts is one wait: the indicator counts its whole time, and the
// time it ends at the latest, from the reply's start, not from the read's.
TEST_F(WaitGui, TheIndicatorCountsTheWholeTimeOfAReplyReadInParts) {
    StartWaiting();
    ConnectQuietly(0, first);
    TricklingPeer trickling(100);
    auto tcp = std::make_shared<CRKM5Tcpio>(fs.pause);
    ASSERT_EQ(tcp->Open("127.0.0.1", trickling.Port()), 0) << tcp->m_strMessage;
    tcp->Waits().Attach(&indicator, "the trickling unit");
    Page(0).Link = tcp;
    IndicatorLook look;
    WhenUp(
        [this](QWidget* w) {
            return IsIndicator(w) &&
                   indicator.WaitLine()->text().contains(QStringLiteral("(read 4 of 100)"));
        },
        [&](QWidget*) {
            look = Look();
            StopWaiting();
        });
    SendFromCommandLine(0, QStringLiteral("TE"));

    const QRegularExpressionMatch times =
        QRegularExpression(QStringLiteral(", (\\d+\\.\\d) s of (\\d+\\.\\d) s$"))
            .match(QString::fromStdString(look.WaitLine));
    ASSERT_TRUE(times.hasMatch()) << look.WaitLine;
    // Three reads of about 0.1 s each lie behind the fourth.
    EXPECT_GE(times.captured(1).toDouble(), 0.25) << look.WaitLine;
    EXPECT_GT(times.captured(2).toDouble(), 3.0) << look.WaitLine;
}

TEST_F(WaitGui, WhatThePersonDoesBehindTheIndicatorDoesNothing) {
    StartWithSilentUnit(false);
    const std::size_t before = Page(0).Controls.LogEntries.size();
    WhenIndicatorUp([&] {
        // A click on the page's "apply", a key of the system window, a menu item chosen.
        QTest::mouseClick(Shown().Channel(0).Apply, Qt::LeftButton);
        QTest::keyClick(window.get(), Qt::Key_F5);
        Action(window->Menus(), QStringLiteral("All channels on\tF5"))->trigger();
        Action(Shown().Menus(), QStringLiteral("Clear log window"))->trigger();
        StopWaiting();
    });
    SendFromCommandLine(0, QStringLiteral("TE"));
    QTest::qWait(50);

    EXPECT_EQ(first.Received(), Texts{"TE"});
    const Texts& log = Page(0).Controls.LogEntries;
    ASSERT_GT(log.size(), before);
    for (auto it = log.begin() + static_cast<std::ptrdiff_t>(before); it != log.end(); ++it) {
        EXPECT_EQ(it->rfind("Sending:", 0), std::string::npos) << *it;
        EXPECT_EQ(it->rfind("All LEDs", 0), std::string::npos) << *it;
    }
    EXPECT_EQ(fs.prompter.Messages, Texts{"TCP connection lost RKM5 SerialNumber: 10001"});
}

TEST_F(WaitGui, ATickDueDuringAWaitRunsOnceAfterIt) {
    StartWithSilentUnit(true);
    // The other page's temperature timer falls due many times while page 0 waits.
    Page(1).Timers().StartTimer(1, 20);
    std::size_t atFirstLook = 0;
    std::size_t atSecondLook = 0;
    WhenIndicatorUp([&] {
        atFirstLook = second.Received().size();
        QTimer::singleShot(200, [&] {
            atSecondLook = second.Received().size();
            // Still running, but not due again within the test.
            Page(1).Timers().StartTimer(1, 100000);
            StopWaiting();
        });
    });
    SendFromCommandLine(0, QStringLiteral("TE"));
    const std::size_t afterWait = second.Received().size();
    QTest::qWait(100);

    EXPECT_EQ(atSecondLook, atFirstLook);
    EXPECT_EQ(afterWait, atSecondLook);
    ASSERT_EQ(second.Received().size(), afterWait + 1);
    EXPECT_EQ(second.Received().back(), "TE");
}

TEST_F(WaitGui, TheBoxesOfUnitsLostInOneGoComeOneAfterTheOtherEachNamingItsUnit) {
    StartWithSilentUnit(true, true, true);
    Texts boxes;
    std::vector<int> boxesAtOnce;
    // Each wait is stopped; each box is read and answered. The second unit's tick may run
    // under the first box, but its box waits for the first to close.
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            return;
        }
        if (IsIndicator(modal)) {
            StopWaiting();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes.push_back(box->text().toStdString());
            boxesAtOnce.push_back(VisibleBoxes());
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        }
    });
    person.start(2);
    Page(0).Timers().StartTimer(1, 30);
    Page(1).Timers().StartTimer(1, 30);
    EXPECT_TRUE(QTest::qWaitFor([&] { return boxes.size() == 2; }, 30000));
    QTest::qWait(50);
    person.stop();

    EXPECT_EQ(boxes, (Texts{"TCP connection lost RKM5 SerialNumber: 10001",
                            "TCP connection lost RKM5 SerialNumber: 10002"}));
    EXPECT_EQ(boxesAtOnce, (std::vector<int>{1, 1}));
    EXPECT_EQ(Page(0).Link, nullptr);
    EXPECT_EQ(Page(1).Link, nullptr);
}

TEST_F(WaitGui, StopAfterThisUnitEndsDisconnectAllBeforeTheNextUnit) {
    StartWithSilentUnit(true);
    IndicatorLook look;
    WhenIndicatorUp([&] {
        look = Look();
        QTest::mouseClick(indicator.StopAfterUnitButton(), Qt::LeftButton);
        StopWaiting();
    });
    Action(window->Menus(), QStringLiteral("Disconnect all\tCtrl+D"))->trigger();

    EXPECT_EQ(look.StageLine, "Disconnecting 1 of 2: " + Who(first, "10001"));
    EXPECT_TRUE(
        StartsWith(look.WaitLine, "Waiting for " + Who(first, "10001") + ": reply to LC 0, "))
        << look.WaitLine;
    EXPECT_TRUE(look.StopAfterUnitShown);
    EXPECT_EQ(fs.prompter.Messages, Texts{"TCP connection lost RKM5 SerialNumber: 10001"});
    EXPECT_EQ(Page(0).Link, nullptr);
    ASSERT_NE(Page(1).Link, nullptr);
    EXPECT_EQ(second.Received(), Texts{});
    EXPECT_EQ(indicator.Dialog(), nullptr);
}

// How often each monitoring command reached a unit since it was last counted.
struct MonitorCounts {
    int Te = 0;
    int Vt = 0;
    int Er = 0;
};

MonitorCounts CountMonitoring(const Texts& received) {
    MonitorCounts counts;
    for (const std::string& command : received) {
        counts.Te += command == "TE" ? 1 : 0;
        counts.Vt += command == "VT" ? 1 : 0;
        counts.Er += command == "ER" ? 1 : 0;
    }
    return counts;
}

TEST_F(WaitGui, EveryUnitIsMonitoredWhileAQuestionWaitsForThePerson) {
    StartWaiting(true);
    ConnectQuietly(0, first);
    ConnectQuietly(1, second);
    // The monitoring's three timers on both pages, at a shorter period than the pages' own.
    for (int i = 0; i < 2; ++i) {
        for (int timer = 1; timer <= 3; ++timer) {
            Page(i).Timers().StartTimer(timer, 150);
        }
    }
    first.unit.ClearReceivedCommands();
    second.unit.ClearReceivedCommands();
    MonitorCounts firstUnderBox;
    MonitorCounts secondUnderBox;
    std::string question;
    WhenUp(IsBox, [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        question = box->text().toStdString();
        // The person leaves the question open for a while.
        QTimer::singleShot(1500, [&, box] {
            firstUnderBox = CountMonitoring(first.Received());
            secondUnderBox = CountMonitoring(second.Received());
            QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
        });
    });
    system->TabCtrl.SelectPage(0);
    QApplication::processEvents();
    QAction* bulb = Gui::Action(Shown().Menus(), QStringLiteral("Bulb-Mode"));
    ASSERT_NE(bulb, nullptr);
    bulb->trigger();

    EXPECT_EQ(question, "Do you really want to change RKM5 operating mode to Bulb Mode ?");
    // About ten periods passed: each unit was asked for each reading several times.
    for (const auto& [name, counts] :
         {std::pair{"first", firstUnderBox}, std::pair{"second", secondUnderBox}}) {
        EXPECT_GE(counts.Te, 3) << name;
        EXPECT_GE(counts.Vt, 3) << name;
        EXPECT_GE(counts.Er, 3) << name;
    }
    // "No" sent no mode.
    for (const std::string& command : first.Received()) {
        EXPECT_EQ(command.rfind("MO", 0), std::string::npos) << command;
    }
}

TEST_F(WaitGui, AUnitLostUnderAnOpenBoxShowsItsOwnBoxAfterThatOne) {
    StartWaiting(true);
    ConnectQuietly(0, first);
    ConnectQuietly(1, second);
    Silence(second);
    Page(1).Timers().StartTimer(1, 50);
    Texts boxes;
    std::vector<int> boxesAtOnce;
    bool secondLostUnderQuestion = false;
    QElapsedTimer since;
    since.start();
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            return;
        }
        if (IsIndicator(modal)) {
            StopWaiting();
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) {
            return;
        }
        const std::string text = box->text().toStdString();
        if (boxes.empty() || boxes.back() != text) {
            boxes.push_back(text);
            boxesAtOnce.push_back(VisibleBoxes());
        }
        if (box->button(QMessageBox::No) != nullptr) {
            // The question stays until the other unit was lost under it, or long enough to
            // know that it never will be.
            secondLostUnderQuestion = Page(1).Link == nullptr;
            if (secondLostUnderQuestion || since.elapsed() > 10000) {
                QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
            }
        } else {
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        }
    });
    person.start(2);
    system->TabCtrl.SelectPage(0);
    QApplication::processEvents();
    QAction* bulb = Gui::Action(Shown().Menus(), QStringLiteral("Bulb-Mode"));
    ASSERT_NE(bulb, nullptr);
    bulb->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return boxes.size() == 2; }, 30000));
    QTest::qWait(50);
    person.stop();

    EXPECT_TRUE(secondLostUnderQuestion);
    EXPECT_EQ(boxes, (Texts{"Do you really want to change RKM5 operating mode to Bulb Mode ?",
                            "TCP connection lost RKM5 SerialNumber: 10002"}));
    EXPECT_EQ(boxesAtOnce, (std::vector<int>{1, 1}));
    EXPECT_NE(Page(0).Link, nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace

// However long the names in it, the indicator is wide enough for its whole text, also when
// the text grows while it is up.
TEST(WaitIndicatorWidth, TheIndicatorShowsItsWholeText) {
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    WaitIndicator indicator(&owner);
    const std::vector<std::string> whos = {
        "RKM5 30001 (TCP 127.0.0.11)",
        "RKM5 30003 (RS232 /tmp/a-rather-long-folder-name/for-the-pseudo-terminal/rkm5-serial)",
        "RKM5 30009 (TCP rkm5-in-the-hall-behind-the-second-door.example-laboratory.internal)"};
    indicator.Stage("Connecting 1 of 3: " + whos[0]);
    for (const std::string& who : whos) {
        SCOPED_TRACE(who);
        WaitProgress progress{who, "reply to TE", 0, 3000};
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < WaitIndicator::kShowAfterMs + 100) {
            progress.ElapsedMs = static_cast<int>(clock.elapsed());
            indicator.Waiting(progress);
        }
        indicator.Stage("Connecting 3 of 3: " + who);
        indicator.Waiting(progress);
        QApplication::processEvents();
        ASSERT_NE(indicator.Dialog(), nullptr);
        for (QLabel* line : {indicator.WaitLine(), indicator.StageLine()}) {
            if (line->wordWrap()) {
                // Wider than the screen: the text wraps, and all its lines show.
                EXPECT_GE(line->height(), line->heightForWidth(line->width()));
            } else {
                const int needed = line->fontMetrics().horizontalAdvance(line->text());
                EXPECT_GE(line->contentsRect().width(), needed) << line->text().toStdString();
            }
            const QRect onDialog(line->mapTo(indicator.Dialog(), QPoint(0, 0)), line->size());
            EXPECT_TRUE(indicator.Dialog()->rect().contains(onDialog));
        }
    }
    indicator.WaitEnded();
    indicator.StageEnded();
}
