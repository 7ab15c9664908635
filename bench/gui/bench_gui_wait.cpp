// The window while two connected units turn silent with all three monitors on: the longest
// time the event loop does not answer during 12 s, with the wait hook and without it (the
// old behaviour, each wait blocking the window for its whole limit), and the time from
// "Stop waiting" to the failure's message box against waiting the limit out.
#include "../BenchUtil.h"
#include "SimTcpServer.h"
#include "SimUnit.h"
#include "dialogs/CancellingDialogRunner.h"
#include "gui/CoreOperation.h"
#include "gui/QtTimers.h"
#include "gui/SystemWindow.h"
#include "gui/WaitIndicator.h"
#include "platform/NetworkAdapters.h"
#include "platform/Pause.h"
#include "platform/Prompter.h"
#include "system/CTabDlg.h"
#include "unit/CLumatrelDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Message boxes answered at once; the time of each is kept.
class TimingPrompter : public Prompter {
public:
    void ShowMessage(const std::string&, MessageIcon) override { Shown.push_back(Clock::now()); }
    bool AskYesNo(const std::string&) override { return false; }
    std::optional<std::string> AskOpenFileName(const FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> AskSaveFileName(const FileDialogRequest&) override {
        return std::nullopt;
    }
    std::vector<Clock::time_point> Shown;
};

void SetSilent(SimUnit& unit, bool silent) {
    SimFaults faults = unit.Faults();
    faults.Silent = silent;
    unit.SetFaults(faults);
}

// Two units on loopback, both pages connected with the three monitors on.
struct Bench {
    explicit Bench(bool hooked) {
        sims[1].SetLayout({1, 1, 1, 1}, 301);
        UnitServices services{prompter, pause, timers, dialogs, adapters};
        services.profilePath = "/dev/null";
        services.waits = hooked ? &indicator : nullptr;
        system = std::make_unique<CTabDlg>(services);
        window = std::make_unique<SystemWindow>(*system);
        indicator.SetOwner(window.get());
        system->OnInitDialog();
        system->AddUnit();
        window->show();
        QApplication::processEvents();
        for (int i = 0; i < 2; ++i) {
            Connect(i);
        }
    }
    ~Bench() {
        for (CLumatrelDlg* page : system->Units) {
            if (page != nullptr) {
                page->SwitchOffAndDisconnect();
            }
        }
        window.reset();
        system.reset();
    }
    CLumatrelDlg& Page(int i) { return *system->Units[static_cast<std::size_t>(i)]; }
    void Connect(int i) {
        SetSilent(sims[static_cast<std::size_t>(i)], false);
        CLumatrelDlg& page = Page(i);
        page.SelectedIf = "TCP";
        page.IpAdr = "127.0.0.1";
        page.IpPort = servers[static_cast<std::size_t>(i)]->Port();
        system->TabCtrl.SelectPage(i);
        CoreOperation operation;
        page.ConnectTcp();
    }

    WaitIndicator indicator;
    TimingPrompter prompter;
    SleepPause pause;
    QtTimerFactory timers;
    CancellingDialogRunner dialogs;
    FixedNetworkAdapters adapters{{}};
    std::array<SimUnit, 2> sims;
    std::array<std::unique_ptr<SimTcpServer>, 2> servers = {
        std::make_unique<SimTcpServer>(sims[0]), std::make_unique<SimTcpServer>(sims[1])};
    std::unique_ptr<CTabDlg> system;
    std::unique_ptr<SystemWindow> window;
};

// The largest gap between two ticks of a 10 ms timer while both units are silent for 12 s.
double LongestStallMs(bool hooked) {
    Bench bench(hooked);
    for (SimUnit& sim : bench.sims) {
        SetSilent(sim, true);
    }
    QTimer probe;
    QElapsedTimer since;
    since.start();
    qint64 longest = 0;
    QObject::connect(&probe, &QTimer::timeout,
                     [&] { longest = std::max(longest, since.restart()); });
    probe.start(10);
    QEventLoop loop;
    QTimer::singleShot(12000, &loop, &QEventLoop::quit);
    loop.exec();
    longest = std::max(longest, since.elapsed());
    return static_cast<double>(longest);
}

// From the indicator showing to the failure's box: stopped at once, or waited out.
double IndicatorToMessageMs(Bench& bench, bool stop) {
    bench.Connect(0);
    bench.Page(0).StopMonitorTimers();
    bench.Page(1).StopMonitorTimers();
    SetSilent(bench.sims[0], true);
    bench.prompter.Shown.clear();
    std::optional<Clock::time_point> up;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!up && bench.indicator.Dialog() != nullptr) {
            up = Clock::now();
            if (stop) {
                bench.indicator.StopWaitingButton()->click();
            }
        }
    });
    watch.start(1);
    QTimer::singleShot(0, [&] {
        CoreOperation operation;
        bench.Page(0).OnMonitorTimer(1);
    });
    QEventLoop loop;
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, [&] {
        if (!bench.prompter.Shown.empty()) {
            loop.quit();
        }
    });
    done.start(1);
    loop.exec();
    return up ? MsBetween(*up, bench.prompter.Shown.front()) : 0.0;
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);

    // Each pair: without the hook, then with it; each pair of the second kind: stopped at
    // once, then waited out.
    constexpr int kPairs = 3;
    std::vector<double> baselines;
    std::vector<double> stalls;
    for (int pair = 0; pair < kPairs; ++pair) {
        baselines.push_back(LongestStallMs(false));
        stalls.push_back(LongestStallMs(true));
    }

    std::vector<double> stopped;
    std::vector<double> waitedOut;
    {
        Bench bench(true);
        for (int pair = 0; pair < kPairs; ++pair) {
            stopped.push_back(IndicatorToMessageMs(bench, true));
            waitedOut.push_back(IndicatorToMessageMs(bench, false));
        }
    }

    PrintBench("gui_silent_units_longest_stall_without_hook", MedianMs(baselines), "ms");
    PrintBench("gui_silent_units_longest_stall", MedianMs(stalls), "ms");
    PrintRatio("gui_silent_units_longest_stall_vs_without_hook", MedianRatio(stalls, baselines));
    PrintBench("gui_stop_waiting_to_message", MedianMs(stopped), "ms");
    PrintBench("gui_indicator_to_message_waited_out", MedianMs(waitedOut), "ms");
    PrintRatio("gui_stop_waiting_to_message_vs_waited_out", MedianRatio(stopped, waitedOut));
    return 0;
}
