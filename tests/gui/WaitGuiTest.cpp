// The window while the core waits on a unit that went silent: the busy indicator names the
// unit and the wait, "Stop waiting" ends it as its time limit would, nothing the person does
// behind the indicator reaches the core, ticks due meanwhile come once afterwards, and the
// boxes of lost units come one after the other.
#include "GuiRig.h"
#include "gui/QtTimers.h"
#include "gui/WaitIndicator.h"
#include "platform/Format.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

class WaitGui : public Gui {
public:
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
    // Runs f once a modal window that satisfies is is up.
    static void WhenUp(std::function<bool(QWidget*)> is, std::function<void(QWidget*)> f,
                       int triesLeft = 4000) {
        QTimer::singleShot(2, [is, f, triesLeft] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || !is(modal)) {
                if (triesLeft > 0) {
                    WhenUp(is, f, triesLeft - 1);
                } else {
                    ADD_FAILURE() << "the window waited for did not come";
                }
                return;
            }
            f(modal);
        });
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
};

TEST_F(WaitGui, TheIndicatorNamesTheSilentUnitAndStopWaitingEndsTheWaitWithTheFailure) {
    StartWaiting();
    LocalUnit unit;
    ConnectQuietly(0, unit);
    Silence(unit);
    const std::size_t before = Page(0).Controls.LogEntries.size();
    QString waitLine;
    QString stageLine;
    bool stopEnabled = false;
    WhenIndicatorUp([&] {
        waitLine = indicator.WaitLine()->text();
        stageLine = indicator.StageLine()->text();
        stopEnabled = indicator.StopWaitingButton()->isEnabled();
        StopWaiting();
    });
    SendFromCommandLine(0, QStringLiteral("TE"));

    const QString start =
        QString::fromStdString("Waiting for " + Who(unit, "10001") + ": reply to TE, ");
    EXPECT_TRUE(waitLine.startsWith(start)) << waitLine.toStdString();
    EXPECT_TRUE(waitLine.endsWith(QStringLiteral(" s of 3.0 s"))) << waitLine.toStdString();
    EXPECT_TRUE(stageLine.isEmpty());
    EXPECT_TRUE(stopEnabled);
    // The wait failed as at its time limit: the Part's lines and box, and the indicator is
    // gone.
    const Texts& log = Page(0).Controls.LogEntries;
    ASSERT_GE(log.size(), before + 3);
    EXPECT_EQ(Texts(log.begin() + static_cast<std::ptrdiff_t>(before),
                    log.begin() + static_cast<std::ptrdiff_t>(before) + 3),
              (Texts{"Send > TE", "++ IO-Error -4008 thrown: GetResponse failed with error code 11",
                     "  Exception: IO-error on Tcp interface"}));
    EXPECT_EQ(fs.prompter.Messages, Texts{"TCP connection lost RKM5 SerialNumber: 10001"});
    EXPECT_EQ(indicator.Dialog(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(WaitGui, WhatThePersonDoesBehindTheIndicatorDoesNothing) {
    StartWaiting();
    LocalUnit unit;
    ConnectQuietly(0, unit);
    Silence(unit);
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

    EXPECT_EQ(unit.Received(), Texts{"TE"});
    const Texts& log = Page(0).Controls.LogEntries;
    ASSERT_GT(log.size(), before);
    for (auto it = log.begin() + static_cast<std::ptrdiff_t>(before); it != log.end(); ++it) {
        EXPECT_EQ(it->rfind("Sending:", 0), std::string::npos) << *it;
        EXPECT_EQ(it->rfind("All LEDs", 0), std::string::npos) << *it;
    }
    EXPECT_EQ(fs.prompter.Messages, Texts{"TCP connection lost RKM5 SerialNumber: 10001"});
}

TEST_F(WaitGui, ATickDueDuringAWaitRunsOnceAfterIt) {
    StartWaiting();
    LocalUnit silent;
    LocalUnit other({1, 1, 1, 1}, 301);
    ConnectQuietly(0, silent);
    ConnectQuietly(1, other);
    Silence(silent);
    // The other page's temperature timer falls due many times while page 0 waits.
    Page(1).Timers().StartTimer(1, 20);
    std::size_t atFirstLook = 0;
    std::size_t atSecondLook = 0;
    WhenIndicatorUp([&] {
        atFirstLook = other.Received().size();
        QTimer::singleShot(200, [&] {
            atSecondLook = other.Received().size();
            // Still running, but not due again within the test.
            Page(1).Timers().StartTimer(1, 100000);
            StopWaiting();
        });
    });
    SendFromCommandLine(0, QStringLiteral("TE"));
    const std::size_t afterWait = other.Received().size();
    QTest::qWait(100);

    EXPECT_EQ(atSecondLook, atFirstLook);
    EXPECT_EQ(afterWait, atSecondLook);
    ASSERT_EQ(other.Received().size(), afterWait + 1);
    EXPECT_EQ(other.Received().back(), "TE");
}

TEST_F(WaitGui, TheBoxesOfUnitsLostInOneGoComeOneAfterTheOtherEachNamingItsUnit) {
    StartWaiting(true);
    LocalUnit first;
    LocalUnit second({1, 1, 1, 1}, 301);
    SimIdentity identity = second.unit.Identity();
    identity.SerialNumber = "10002";
    second.unit.SetIdentity(identity);
    ConnectQuietly(0, first);
    ConnectQuietly(1, second);
    Silence(first);
    Silence(second);
    Texts boxes;
    std::vector<int> boxesAtOnce;
    std::vector<std::size_t> secondReceivedDuringFirstBox;
    // Each wait is stopped; each box is read and answered.
    std::function<void()> stopThenAnswer = [&] {
        WhenUp(IsIndicator, [&](QWidget*) {
            StopWaiting();
            WhenUp(IsBox, [&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                boxes.push_back(box->text().toStdString());
                boxesAtOnce.push_back(VisibleBoxes());
                secondReceivedDuringFirstBox.push_back(second.Received().size());
                QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
                if (boxes.size() < 2) {
                    stopThenAnswer();
                }
            });
        });
    };
    stopThenAnswer();
    Page(0).Timers().StartTimer(1, 30);
    Page(1).Timers().StartTimer(1, 30);
    EXPECT_TRUE(QTest::qWaitFor([&] { return boxes.size() == 2; }, 30000));
    QTest::qWait(50);

    EXPECT_EQ(boxes, (Texts{"TCP connection lost RKM5 SerialNumber: 10001",
                            "TCP connection lost RKM5 SerialNumber: 10002"}));
    EXPECT_EQ(boxesAtOnce, (std::vector<int>{1, 1}));
    // While the first box was up, the second unit was not asked anything.
    ASSERT_EQ(secondReceivedDuringFirstBox.size(), 2u);
    EXPECT_EQ(secondReceivedDuringFirstBox[0], 0u);
    EXPECT_EQ(Page(0).Link, nullptr);
    EXPECT_EQ(Page(1).Link, nullptr);
}

TEST_F(WaitGui, StopAfterThisUnitEndsDisconnectAllBeforeTheNextUnit) {
    StartWaiting();
    LocalUnit silent;
    LocalUnit other({1, 1, 1, 1}, 301);
    ConnectQuietly(0, silent);
    ConnectQuietly(1, other);
    Silence(silent);
    QString stageLine;
    QString waitLine;
    bool stopAfterShown = false;
    WhenIndicatorUp([&] {
        stageLine = indicator.StageLine()->text();
        waitLine = indicator.WaitLine()->text();
        stopAfterShown = indicator.StopAfterUnitButton()->isVisible();
        QTest::mouseClick(indicator.StopAfterUnitButton(), Qt::LeftButton);
        StopWaiting();
    });
    Action(window->Menus(), QStringLiteral("Disconnect all\tCtrl+D"))->trigger();

    EXPECT_EQ(stageLine.toStdString(), "Disconnecting 1 of 2: " + Who(silent, "10001"));
    EXPECT_TRUE(waitLine.startsWith(
        QString::fromStdString("Waiting for " + Who(silent, "10001") + ": reply to LC 0, ")))
        << waitLine.toStdString();
    EXPECT_TRUE(stopAfterShown);
    EXPECT_EQ(fs.prompter.Messages, Texts{"TCP connection lost RKM5 SerialNumber: 10001"});
    EXPECT_EQ(Page(0).Link, nullptr);
    ASSERT_NE(Page(1).Link, nullptr);
    EXPECT_EQ(other.Received(), Texts{});
    EXPECT_EQ(indicator.Dialog(), nullptr);
}

} // namespace
