// lumatrel-cli: one RKM5 unit from a shell, on the same core as the desktop program. It
// connects, sends commands as the command line does, runs command sequence files, monitors
// the unit as its page's timers do, prints the unit's log as it grows and disconnects as the
// menu does.

#include "dialogs/CancellingDialogRunner.h"
#include "link/CRkmio.h"
#include "platform/ControlCharacters.h"
#include "platform/IdleTimers.h"
#include "platform/NetworkAdapters.h"
#include "platform/PageView.h"
#include "platform/Pause.h"
#include "platform/Prompter.h"
#include "platform/ReplaceFile.h"
#include "platform/TickSchedule.h"
#include "platform/TimerHost.h"
#include "platform/UtcClock.h"
#include "platform/WaitHook.h"
#include "protocol/UnitDiscovery.h"
#include "readings/ReadingsCsv.h"
#include "unit/CLumatrelDlg.h"

#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace {

const char* const kUsage =
    R"(Usage: lumatrel-cli (--tcp ADDRESS[:PORT] | --serial PORT[@BAUD]) [--yes]
                    [COMMAND | --run FILE]... [--sysinfo FILE]
                    [--monitor SECONDS [--csv FILE|-]]
       lumatrel-cli --discover [--adapters loopback|system] [--discovery-port P]
       lumatrel-cli --help

Connects one RKM5 unit, sends each COMMAND as the unit page's command line does and runs
each FILE as a command sequence file, in the order given, then switches the LEDs off and
disconnects as the Interface menu does. Every line of the unit's log is printed to standard
output as it is written (to standard error with --csv -); message boxes go to standard
error. Control characters in what is printed (they come from the network) are written as
\xNN. Nothing is read from or written to the program's configuration.

SIGINT, SIGTERM or SIGHUP ends a wait on the unit at once, keeps the connection, skips
what is left to do and disconnects as at the end: the LEDs are switched off and the
session is quit whenever the unit answers within its usual time limits. A second signal
ends the program at once.

  --tcp ADDRESS[:PORT]   telnet session to the unit at ADDRESS (IPv4 address or host name),
                         port 23 unless given
  --serial PORT[@BAUD]   serial line: COMn, a name under /dev/ or a path; 115200 baud unless
                         given
  --run FILE             run FILE as a command sequence file ("//" and "/* */" comments);
                         a regular file of at most 16 MB
  --sysinfo FILE         after the commands, collect the unit's system information into FILE
                         (created anew) as "Save system info to file" does
  --monitor SECONDS      after the commands, poll the unit as the page's monitoring timers
                         do ("TE", "VT" and "ER" every 3000 ms, the first at once) for
                         SECONDS, or until one of those signals; a poll that falls due while
                         the one before still runs is skipped
  --csv FILE|-           with --monitor, write a CSV row of the readings per poll to FILE
                         (created anew) or, for "-", to standard output; the log lines then
                         go to standard error
  --yes                  answer Yes to the program's questions (they are answered No
                         otherwise)
  --discover             send the discovery enquiry on every network adapter and print one
                         line per unit that answers ("serial  -  address  -  state"), then
                         the report of addresses found twice, if any
  --adapters KIND        adapters for --discover: "system" (this computer's but the
                         loopback interface, the default) or "loopback" (127.0.0.1/8 only)
  --discovery-port P     UDP port of the enquiry (default 30303)
  --                     everything after it is a COMMAND, also when it begins with "-"
  --help                 show this text

Exit status: 0 done, also when a signal ended the monitoring; 1 the connection could not
be made or was lost, a command file could not be run (nothing after it is sent), the CSV
could not be written, or a signal ended the run before or after the monitoring; 2 wrong
usage.
)";

// The monitoring timers' period.
constexpr int kMonitorPeriodMs = 3000;

// The signal that asked the run to stop, 0 while none did.
volatile std::sig_atomic_t g_stopSignal = 0;

extern "C" void OnStopSignal(int signal) {
    g_stopSignal = signal;
    // A second signal takes its default course and ends the process at once.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGINT, &fallback, nullptr);
    ::sigaction(SIGTERM, &fallback, nullptr);
    ::sigaction(SIGHUP, &fallback, nullptr);
}

void InstallStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    ::sigemptyset(&action.sa_mask);
    // No restart: a poll in progress returns, and its loop asks the wait hook at once.
    action.sa_flags = 0;
    // A closed terminal or a dropped remote session ends the run as Ctrl+C does.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
}

// A signal ends the wait on the unit in progress, as a time limit would end it, but keeps the
// link; nothing more is sent until the closing disconnect, which runs its course when the
// signal came before it. A first signal during that disconnect ends its waits too.
class SignalWaits : public WaitHook {
public:
    bool Waiting(const WaitProgress&) override {
        if (g_stopSignal == 0 || m_closingAfterSignal) {
            return true;
        }
        m_stopped = true;
        ++m_stoppedWaits;
        return false;
    }
    // How many waits a signal has stopped so far.
    int StoppedWaits() const { return m_stoppedWaits; }
    bool StopRequested() override { return HoldsCommands(); }
    bool HoldsCommands() override { return g_stopSignal != 0 && !m_closing; }
    bool KeepsLinkAfterStop() override { return std::exchange(m_stopped, false); }
    void Closing() {
        m_closing = true;
        m_closingAfterSignal = g_stopSignal != 0;
        m_stopped = false;
    }

private:
    bool m_closing = false;
    bool m_closingAfterSignal = false;
    bool m_stopped = false;
    int m_stoppedWaits = 0;
};

struct Step {
    bool IsFile = false;
    std::string Text;
};

struct Options {
    std::optional<std::string> Tcp;
    std::optional<std::string> Serial;
    std::vector<Step> Steps;
    std::optional<std::string> SysInfo;
    std::optional<long> MonitorSeconds;
    std::optional<std::string> Csv;
    bool Yes = false;
    bool Discover = false;
    bool LoopbackAdapters = false;
    bool AdaptersGiven = false;
    bool PortGiven = false;
    std::uint16_t DiscoveryPort = UnitDiscovery::kEnquiryPort;
};

struct UsageError {
    std::string Text;
};

long ParseNumber(std::string_view text, long min, long max, const char* what) {
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < min ||
        value > max) {
        throw UsageError{std::string(what) + ": not a number from " + std::to_string(min) + " to " +
                         std::to_string(max) + ": " + std::string(text)};
    }
    return value;
}

void ParseTcpTarget(const std::string& text, std::string& address, std::int32_t& port);
void ParseSerialTarget(const std::string& text, std::string& port, std::int32_t& baud);

Options ParseOptions(int argc, char** argv) {
    Options options;
    bool commandsOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* option) -> std::string {
            if (i + 1 >= argc) {
                throw UsageError{std::string(option) + " needs a value"};
            }
            return argv[++i];
        };
        if (commandsOnly || arg.empty() || arg[0] != '-') {
            options.Steps.push_back(Step{false, arg});
        } else if (arg == "--") {
            commandsOnly = true;
        } else if (arg == "--tcp") {
            options.Tcp = value("--tcp");
        } else if (arg == "--serial") {
            options.Serial = value("--serial");
        } else if (arg == "--run") {
            options.Steps.push_back(Step{true, value("--run")});
        } else if (arg == "--sysinfo") {
            options.SysInfo = value("--sysinfo");
        } else if (arg == "--monitor") {
            options.MonitorSeconds = ParseNumber(value("--monitor"), 1, 31536000, "--monitor");
        } else if (arg == "--csv") {
            options.Csv = value("--csv");
            if (options.Csv->empty()) {
                throw UsageError{"--csv: no file given"};
            }
        } else if (arg == "--yes") {
            options.Yes = true;
        } else if (arg == "--discover") {
            options.Discover = true;
        } else if (arg == "--adapters") {
            const std::string kind = value("--adapters");
            if (kind != "loopback" && kind != "system") {
                throw UsageError{"--adapters: \"loopback\" or \"system\" expected: " + kind};
            }
            options.LoopbackAdapters = kind == "loopback";
            options.AdaptersGiven = true;
        } else if (arg == "--discovery-port") {
            options.DiscoveryPort = static_cast<std::uint16_t>(
                ParseNumber(value("--discovery-port"), 1, 65535, "--discovery-port"));
            options.PortGiven = true;
        } else {
            throw UsageError{"unknown option: " + arg};
        }
    }
    if (options.Discover) {
        if (options.Tcp || options.Serial || !options.Steps.empty() || options.Yes ||
            options.SysInfo || options.MonitorSeconds || options.Csv) {
            throw UsageError{
                "--discover takes no connection, command, --sysinfo, --monitor, --csv or --yes"};
        }
    } else {
        if (options.Tcp.has_value() == options.Serial.has_value()) {
            throw UsageError{"give exactly one of --tcp and --serial (or --discover)"};
        }
        if (options.AdaptersGiven || options.PortGiven) {
            throw UsageError{"--adapters and --discovery-port belong to --discover"};
        }
        if (options.Csv && !options.MonitorSeconds) {
            throw UsageError{"--csv belongs to --monitor"};
        }
        // A malformed target is wrong usage, found before anything is opened.
        std::string name;
        std::int32_t number = 0;
        if (options.Tcp) {
            ParseTcpTarget(*options.Tcp, name, number);
        } else {
            ParseSerialTarget(*options.Serial, name, number);
        }
    }
    return options;
}

// "ADDRESS[:PORT]"; the port follows the last colon.
void ParseTcpTarget(const std::string& text, std::string& address, std::int32_t& port) {
    const std::size_t colon = text.rfind(':');
    address = text.substr(0, colon);
    port = 23;
    if (colon != std::string::npos) {
        port = static_cast<std::int32_t>(
            ParseNumber(std::string_view(text).substr(colon + 1), 1, 65535, "--tcp port"));
    }
    if (address.empty()) {
        throw UsageError{"--tcp: no address given"};
    }
}

// "PORT[@BAUD]".
void ParseSerialTarget(const std::string& text, std::string& port, std::int32_t& baud) {
    const std::size_t at = text.rfind('@');
    port = text.substr(0, at);
    baud = 115200;
    if (at != std::string::npos) {
        baud = static_cast<std::int32_t>(
            ParseNumber(std::string_view(text).substr(at + 1), 1, 4000000, "--serial baud rate"));
    }
    if (port.empty()) {
        throw UsageError{"--serial: no port given"};
    }
}

// Each line of a text with its control characters escaped: replies, discovery answers and
// the messages that quote them come from the network and must not drive the terminal.
std::string PrintableLines(std::string_view text) {
    std::string out;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (start != 0) {
            out += '\n';
        }
        out += EscapeControlCharacters(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Message boxes go to standard error; questions get the answer the command line chose; the
// open-file dialog of a command file run is answered with the file given.
class CliPrompter : public Prompter {
public:
    explicit CliPrompter(bool yes) : m_yes(yes) {}

    void ShowMessage(const std::string& text, MessageIcon) override {
        std::fprintf(stderr, "%s\n", PrintableLines(text).c_str());
        if (text.rfind("TCP connection lost", 0) == 0 ||
            text.rfind("RS232 connection lost", 0) == 0) {
            ConnectionLost = true;
        }
    }
    bool AskYesNo(const std::string& text) override {
        std::fprintf(stderr, "%s %s\n", PrintableLines(text).c_str(), m_yes ? "Yes" : "No");
        return m_yes;
    }
    std::optional<std::string> AskOpenFileName(const FileDialogRequest&) override {
        if (OpenAnswers.empty()) {
            return std::nullopt;
        }
        std::string path = OpenAnswers.front();
        OpenAnswers.pop_front();
        return path;
    }
    std::optional<std::string> AskSaveFileName(const FileDialogRequest&) override {
        return std::nullopt;
    }

    std::deque<std::string> OpenAnswers;
    bool ConnectionLost = false;

private:
    bool m_yes;
};

// Prints each log entry once, as it is appended.
class LogPrinter : public PageView {
public:
    LogPrinter(const CLumatrelDlg& page, std::FILE* out) : m_page(page), m_out(out) {}
    void Refresh() override {}
    void LogAppended(std::size_t first, std::size_t count) override {
        const auto& entries = m_page.Controls.LogEntries;
        for (std::size_t i = first; i < first + count && i < entries.size(); ++i) {
            const std::string line = EscapeControlCharacters(entries[i]);
            std::fwrite(line.data(), 1, line.size(), m_out);
            std::fputc('\n', m_out);
        }
        std::fflush(m_out);
    }
    void LogCleared() override {}

private:
    const CLumatrelDlg& m_page;
    std::FILE* m_out;
};

// Sleeps until the time in short slices; false as soon as a signal asked the run to stop.
bool SleepUntil(std::chrono::steady_clock::time_point until) {
    for (;;) {
        if (g_stopSignal != 0) {
            return false;
        }
        const auto left = until - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            return true;
        }
        const auto slice = std::min<std::chrono::steady_clock::duration>(
            left, std::chrono::milliseconds(kWaitSliceMs));
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(slice).count();
        timespec pause{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        ::nanosleep(&pause, nullptr);
    }
}

// One poll of every monitoring timer that runs, through the page's own tick, and the row of
// what it read. False when the link was lost on the way.
bool MonitorTick(CLumatrelDlg& page, ReadingRow& row) {
    for (int id : {1, 2, 3}) {
        if (page.Link == nullptr || !page.Timers().IsTimerRunning(id)) {
            continue;
        }
        if (!page.PollInto(id, row)) {
            return false;
        }
    }
    return page.Link != nullptr;
}

// Why the CSV file at path could not be written, as an errno, or 0: a file nobody may write
// (refused even where the process could, as the other saves refuse it) or no folder to make
// it in. Nothing is created or changed.
int CsvFileRefusal(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return EISDIR;
        }
        if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) {
            return EACCES;
        }
        return ::access(path.c_str(), W_OK) == 0 ? 0 : errno;
    }
    if (errno != ENOENT) {
        return errno;
    }
    return ::access(FolderOf(path).c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

enum class MonitorEnd { TimeUp, Signal, LinkLost, CsvFailed };

// Polls for seconds, or until a signal; each poll's row goes to csv when there is one.
MonitorEnd Monitor(CLumatrelDlg& page, const SignalWaits& waits, long seconds,
                   ReadingsCsvStream* csv) {
    if (csv != nullptr && !csv->WriteHeader()) {
        std::fprintf(stderr, "lumatrel-cli: %s\n", csv->LastError().c_str());
        return MonitorEnd::CsvFailed;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    for (TickSchedule ticks(start, std::chrono::milliseconds(kMonitorPeriodMs)); ticks.Due() < end;
         ticks.TickEnded(std::chrono::steady_clock::now())) {
        if (!SleepUntil(ticks.Due())) {
            return MonitorEnd::Signal;
        }
        const std::int64_t time = SystemUtcMilliseconds();
        ReadingRow row;
        const int stoppedBefore = waits.StoppedWaits();
        const bool linked = MonitorTick(page, row);
        // A poll whose wait was stopped read nothing: the page still holds the last readings,
        // which must not pass for new ones.
        if (waits.StoppedWaits() != stoppedBefore) {
            return MonitorEnd::Signal;
        }
        if (csv != nullptr && !(linked ? csv->WriteRow(time, row) : csv->WriteGap(time))) {
            std::fprintf(stderr, "lumatrel-cli: %s\n", csv->LastError().c_str());
            return MonitorEnd::CsvFailed;
        }
        if (!linked) {
            return MonitorEnd::LinkLost;
        }
        if (g_stopSignal != 0) {
            return MonitorEnd::Signal;
        }
    }
    return MonitorEnd::TimeUp;
}

int Discover(const Options& options) {
    SystemNetworkAdapters system;
    FixedNetworkAdapters loopback({NetworkAdapter{"lo", 0x7F000001u, 0xFF000000u}});
    NetworkAdapterSource& adapters =
        options.LoopbackAdapters ? static_cast<NetworkAdapterSource&>(loopback) : system;
    UnitDiscovery discovery(adapters, options.DiscoveryPort);
    // The units end their address with a carriage return; a terminal line must not.
    auto print = [](std::string text) {
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        std::printf("%s\n", PrintableLines(text).c_str());
        std::fflush(stdout);
    };
    discovery.OnListLine = print;
    FoundUnits found;
    std::string report;
    if (discovery.DiscoverUnits(found, 1, report)) {
        print(report);
    }
    return 0;
}

int Run(const Options& options) {
    // The CSV file is looked at before anything is connected, so that one that cannot be
    // written costs no connection, and made only once the unit is connected, so that a run
    // whose connection fails leaves an existing file as it was.
    std::FILE* csvFile = nullptr;
    const bool csvToStdout = options.Csv && *options.Csv == "-";
    if (options.Csv && !csvToStdout) {
        if (const int code = CsvFileRefusal(*options.Csv); code != 0) {
            std::fprintf(stderr, "lumatrel-cli: Cannot write %s: %s\n", options.Csv->c_str(),
                         std::strerror(code));
            return 1;
        }
    }
    struct CloseCsv {
        std::FILE*& file;
        ~CloseCsv() {
            if (file != nullptr) {
                std::fclose(file);
            }
        }
    } closeCsv{csvFile};
    std::optional<ReadingsCsvStream> csv;
    if (csvToStdout) {
        csv.emplace(stdout, "standard output");
    }
    auto makeCsvFile = [&]() {
        if (!options.Csv || csvToStdout) {
            return true;
        }
        csvFile = std::fopen(options.Csv->c_str(), "wb");
        if (csvFile == nullptr) {
            std::fprintf(stderr, "lumatrel-cli: Cannot write %s: %s\n", options.Csv->c_str(),
                         std::strerror(errno));
            return false;
        }
        csv.emplace(csvFile, *options.Csv);
        return true;
    };

    InstallStopSignals();
    CliPrompter prompter(options.Yes);
    SleepPause pause;
    SignalWaits waits;
    // The monitoring timers never tick here: a script reads what it asks for.
    IdleTimerFactory timers;
    CancellingDialogRunner dialogs;
    // Connecting by address never asks the network where a serial number went.
    FixedNetworkAdapters adapters({});
    UnitServices services{prompter, pause, timers, dialogs, adapters};
    // Nothing here saves a log, so the user's profile is never touched; point it nowhere.
    services.profilePath = "/dev/null";
    services.waits = &waits;
    CLumatrelDlg page(services);
    LogPrinter view(page, csvToStdout ? stderr : stdout);
    page.SetView(&view);
    page.OnInitDialog();

    const bool tcp = options.Tcp.has_value();
    if (tcp) {
        ParseTcpTarget(*options.Tcp, page.IpAdr, page.IpPort);
        page.SelectedIf = "TCP";
        page.ManualIp = true;
        page.ConnectTcp();
    } else {
        ParseSerialTarget(*options.Serial, page.PortRs232, page.Baudrate);
        page.SelectedIf = "RS232";
        page.ConnectRs232();
    }
    if (page.Link == nullptr) {
        std::fprintf(stderr, "lumatrel-cli: no connection\n");
        return 1;
    }

    bool fileRefused = false;
    for (const Step& step : options.Steps) {
        if (page.Link == nullptr || g_stopSignal != 0) {
            break;
        }
        if (step.IsFile) {
            std::error_code error;
            const std::filesystem::path full = std::filesystem::absolute(step.Text, error);
            prompter.OpenAnswers.assign(1, error ? step.Text : full.string());
            // What follows a file that was not run may rely on it: the run ends here.
            if (!page.RunCommandFile()) {
                fileRefused = true;
                break;
            }
        } else {
            page.Controls.CommandBox.Text = step.Text;
            page.OnCommandTextEdited();
            page.SendCommandLine();
        }
    }
    bool sysInfoFailed = false;
    if (options.SysInfo && page.Link != nullptr && !fileRefused && g_stopSignal == 0) {
        StagedFile file;
        if (!file.Open(*options.SysInfo)) {
            prompter.ShowMessage("logfile could not be opened\n" + file.Error(), MessageIcon::None);
            sysInfoFailed = true;
        } else {
            page.AskLogFileName = false;
            page.ReportSystemInfo(file.Stream());
            page.InfoFile = nullptr;
            if (!file.Commit()) {
                prompter.ShowMessage("logfile could not be written\n" + file.Error(),
                                     MessageIcon::None);
                sysInfoFailed = true;
            }
        }
    }
    const bool stoppedBefore = g_stopSignal != 0;
    std::optional<MonitorEnd> monitored;
    if (options.MonitorSeconds && page.Link != nullptr && !fileRefused && !stoppedBefore) {
        monitored = makeCsvFile()
                        ? Monitor(page, waits, *options.MonitorSeconds, csv ? &*csv : nullptr)
                        : MonitorEnd::CsvFailed;
    }
    // The closing disconnect after a signal runs its course: LEDs off, then "q".
    waits.Closing();
    const bool lostBefore = page.Link == nullptr;
    if (tcp) {
        page.DisconnectTcp();
    } else {
        page.DisconnectRs232();
    }
    // A first signal during the disconnect stopped its waits: the run is not called done.
    const int signal = g_stopSignal;
    if (lostBefore || prompter.ConnectionLost) {
        std::fprintf(stderr, "lumatrel-cli: the connection was lost\n");
        return 1;
    }
    if (fileRefused) {
        std::fprintf(stderr, "lumatrel-cli: a command file could not be run\n");
        return 1;
    }
    if (monitored == MonitorEnd::CsvFailed || sysInfoFailed) {
        return 1;
    }
    if (signal != 0 && monitored != MonitorEnd::Signal) {
        std::fprintf(stderr, "lumatrel-cli: stopped by signal %d\n", signal);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // A reader that goes away must not end the run before the LEDs are switched off.
    ::signal(SIGPIPE, SIG_IGN);
    try {
        for (int i = 1; i < argc; ++i) {
            if (std::string_view(argv[i]) == "--") {
                break;
            }
            if (std::string_view(argv[i]) == "--help") {
                std::fputs(kUsage, stdout);
                return 0;
            }
        }
        const Options options = ParseOptions(argc, argv);
        return options.Discover ? Discover(options) : Run(options);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "lumatrel-cli: %s\n%s", error.Text.c_str(), kUsage);
        return 2;
    }
}
