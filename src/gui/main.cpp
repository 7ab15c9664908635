// Lumatrel: sets up and operates RKM5 LED light controllers.
#include "gui/QtDialogRunner.h"
#include "gui/QtPrompter.h"
#include "gui/QtTimers.h"
#include "gui/SystemWindow.h"
#include "gui/WaitIndicator.h"
#include "platform/NetworkAdapters.h"
#include "platform/Pause.h"
#include "system/CTabDlg.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Printed to stdout for --help, and to stderr after the error for a wrong --adapters kind.
const char* const kUsage = R"(Usage: lumatrel [--adapters loopback|system] [QT-OPTION...]
       lumatrel --help | --version

Opens the system window, in which RKM5 LED light controllers are connected over TCP or a
serial port, set up and operated. The program reads no options of its own but these;
Qt's options, such as -platform NAME or -style NAME, are handed to Qt.

  --adapters KIND   where the TCP/IP dialog and the connect by serial number look for
                    units: "system" (every adapter of this computer but the loopback
                    interface, the default) or "loopback" (127.0.0.1/8 only, for
                    simulated units)
  --help            show this text and exit
  --version         show the program's version and exit
)";

} // namespace

int main(int argc, char** argv) {
    // System adapters unless --adapters loopback is given; a later --adapters overrides an earlier
    // one.
    bool loopbackAdapters = false;
    // Answered before Qt starts, so that they work without a display; --adapters is taken
    // out of the arguments before Qt sees them.
    int kept = 1;
    // Every argument but --adapters and its value is moved down in place; --help or --version ends
    // the program at once, wherever it stands.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--adapters") == 0) {
            // A missing value reads as empty and fails the check: "lumatrel --adapters" exits with
            // 2.
            const char* kind = i + 1 < argc ? argv[i + 1] : "";
            if (std::strcmp(kind, "loopback") != 0 && std::strcmp(kind, "system") != 0) {
                std::fprintf(stderr,
                             "lumatrel: --adapters: \"loopback\" or \"system\" expected\n%s",
                             kUsage);
                return 2;
            }
            loopbackAdapters = std::strcmp(kind, "loopback") == 0;
            // Skips the value that was just read.
            ++i;
            continue;
        }
        argv[kept++] = argv[i];
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("lumatrel %d.%d.%d\n", LUMATREL_VERSION_MAJOR, LUMATREL_VERSION_MINOR,
                        LUMATREL_VERSION_PATCH);
            return 0;
        }
    }
    argc = kept;
    // The shortened list ends with a null, as argv[argc] is null on entry.
    argv[argc] = nullptr;
    // Qt gets only the remaining arguments, so it never sees --adapters.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumatrel"));
    // Lets the desktop match the window to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(LUMATREL_DESKTOP_ID));
    QtPrompter prompter;
    SleepPause pause;
    // Declared before the system window, which reports its last waits while it goes.
    WaitIndicator waits;
    QtTimerFactory timers;
    QtDialogRunner dialogs;
    SystemNetworkAdapters systemAdapters;
    FixedNetworkAdapters loopback({NetworkAdapter{"lo", 0x7F000001u, 0xFF000000u}});
    // The cast gives both branches of the conditional the common base type.
    NetworkAdapterSource& adapters =
        loopbackAdapters ? static_cast<NetworkAdapterSource&>(loopback) : systemAdapters;
    UnitServices services{prompter, pause, timers, dialogs, adapters};
    services.waits = &waits;
    CTabDlg system(services);
    SystemWindow window(system);
    // Set once the window exists, so prompts and the indicator stand over it.
    prompter.SetFallbackOwner(&window);
    waits.SetOwner(&window);
    // Runs before the window's event loop starts.
    system.OnInitDialog();
    window.exec();
    // std::exit skips the destructors of this function's objects; otherwise they unwind in reverse
    // order, the window before the indicator.
    if (window.ExitRequested()) {
        std::exit(0);
    }
    return 0;
}
