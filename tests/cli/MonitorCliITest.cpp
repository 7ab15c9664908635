// lumatrel-cli --monitor against simulated units, and what a signal does to a run: the CSV
// rows read back by a strict RFC 4180 reader, the closing disconnect after a signal, and a
// wait that a signal stops.
#include "SimSerialPort.h"
#include "SimTcpServer.h"
#include "SimUnit.h"
#include "readings/ReadingsCsv.h"
#include "support/CliRun.h"
#include "support/FileText.h"
#include "support/TempFolder.h"
#include "support/TricklingPeer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <clocale>
#include <locale.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Texts = std::vector<std::string>;
using Records = std::vector<Texts>;

// CSV as RFC 4180 has it, read strictly: every record ends in CR LF, the last one too;
// fields are separated by commas; a field is plain (no comma, quote, CR or LF in it) or
// quoted, its quotes doubled. Anything else reads as nothing.
std::optional<Records> ReadRfc4180(const std::string& text) {
    // Reads one field at a time from i, then either continues the record at a comma or closes it
    // at CR LF. Empty text gives no records. Example: a,"b""c" followed by CR LF gives one record
    // {a, b"c}. Text whose last record lacks CR LF, or with a stray character after a closing
    // quote, gives nullopt.
    Records records;
    Texts record;
    std::size_t i = 0;
    while (i < text.size()) {
        std::string field;
        if (text[i] == '"') {
            // Inside quotes, a doubled quote adds one quote, a single quote closes the field, and
            // reaching the end of the text first gives nullopt. Commas, CR and LF are kept as
            // field text.
            for (++i;; ++i) {
                if (i >= text.size()) {
                    return std::nullopt;
                }
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i];
            }
        } else {
            // A plain field runs up to a comma, CR, LF or the end. A quote inside it gives
            // nullopt.
            for (; i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n'; ++i) {
                if (text[i] == '"') {
                    return std::nullopt;
                }
                field += text[i];
            }
        }
        record.push_back(field);
        if (i < text.size() && text[i] == ',') {
            ++i;
            continue;
        }
        // At the end of the text compare sees an empty tail and fails, so the last record must end
        // in CR LF. A lone LF fails here too.
        if (text.compare(i, 2, "\r\n") != 0) {
            return std::nullopt;
        }
        i += 2;
        records.push_back(record);
        record.clear();
    }
    return records;
}

// The header the CSV must carry exactly: time, kind, then one column per Quantity in enum order
// from 0 to kQuantityCount - 1, named by QuantityColumnName.
Texts HeaderFields() {
    Texts fields = {"time", "kind"};
    for (int q = 0; q < kQuantityCount; ++q) {
        fields.push_back(QuantityColumnName(static_cast<Quantity>(q)));
    }
    return fields;
}

// A row as column name to value.
std::map<std::string, std::string> ByColumn(const Texts& header, const Texts& row) {
    // Pairs positions up to the shorter of the two lists. If a name repeats in the header, the
    // later value wins.
    std::map<std::string, std::string> cells;
    for (std::size_t i = 0; i < header.size() && i < row.size(); ++i) {
        cells[header[i]] = row[i];
    }
    return cells;
}

// getline splits at LF only, so a line that ended in CR LF keeps its CR and does not match.
bool HasLine(const std::string& text, const std::string& line) {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (l == line) {
            return true;
        }
    }
    return false;
}

std::size_t CountLines(const std::string& text, const std::string& line) {
    std::istringstream in(text);
    std::size_t n = 0;
    for (std::string l; std::getline(in, l);) {
        n += l == line ? 1 : 0;
    }
    return n;
}

// A unit whose channel B cools down and whose Tessel B warms up, a step each reading, so that
// every row holds readings of its own; it reports error 3.
void PrepareUnit(SimUnit& unit) {
    // Channel B is index 1. Channel is copied, changed and written back through SetChannel. From
    // 28 and 20, row r of the CSV reads 28 - r and 20 + r, e.g. 27 and 21 for the first row.
    SimChannel b = unit.Channel(1);
    b.ControllerTemp = 28;
    b.TesselTemp = 20;
    unit.SetChannel(1, b);
    unit.SetErrorCode(3);
}

// ToStdout selects "--csv -" instead of a file. Locale, when set, is passed to the child as
// LC_ALL.
struct MonitorRow {
    const char* Name;
    bool ToStdout;
    const char* Locale; // nullptr: the environment's
};

// Lets gtest print a row by its name instead of its raw bytes.
void PrintTo(const MonitorRow& row, std::ostream* os) {
    *os << row.Name;
}

class MonitorCsv : public ::testing::TestWithParam<MonitorRow> {};

TEST_P(MonitorCsv, HoldsAHeaderAndARowPerPollWithTheValuesTheUnitSent) {
    const MonitorRow& row = GetParam();
    std::vector<std::string> environment;
    if (row.Locale != nullptr) {
        // Checks that the locale exists here before the child is given it; without it the row is
        // skipped, not failed.
        locale_t locale = ::newlocale(LC_ALL_MASK, row.Locale, static_cast<locale_t>(nullptr));
        if (locale == static_cast<locale_t>(nullptr)) {
            GTEST_SKIP() << "no " << row.Locale << " locale on this machine";
        }
        ::freelocale(locale);
        environment = {std::string("LC_ALL=") + row.Locale};
    }
    SimUnit unit;
    PrepareUnit(unit);
    SimTcpServer server(unit);
    TempFolder temp;
    const std::string path = (temp.Path() / "readings.csv").string();
    // Monitoring for 4 s gives ticks at 0 s and 3 s, so exactly two rows follow the header, and
    // TE, VT and ER are each sent twice.
    const CliRun run = RunCli({"--tcp", "127.0.0.1:" + std::to_string(server.Port()), "--monitor",
                               "4", "--csv", row.ToStdout ? "-" : path},
                              environment);

    ASSERT_EQ(run.Exit, 0) << run.Err;
    // With the CSV on standard output, the log moves to standard error; with a file, the log stays
    // on standard output.
    const std::string csv = row.ToStdout ? run.Out : ReadFile(path);
    const std::string log = row.ToStdout ? run.Err : run.Out;
    // The log goes elsewhere, whole.
    EXPECT_TRUE(HasLine(log, ">> Monitoring temperature conditions is started")) << log;
    EXPECT_TRUE(HasLine(log, "All LEDs switched off, Send: LC 0"));
    const std::optional<Records> records = ReadRfc4180(csv);
    ASSERT_TRUE(records.has_value()) << csv;
    ASSERT_EQ(records->size(), 3u) << csv;
    EXPECT_EQ(records->front(), HeaderFields());
    // UTC time to the millisecond in ISO 8601 form, e.g. 2024-01-02T03:04:05.678Z.
    const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    for (std::size_t r = 1; r < records->size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        const Texts& fields = (*records)[r];
        ASSERT_EQ(fields.size(), HeaderFields().size());
        auto cells = ByColumn(HeaderFields(), fields);
        EXPECT_TRUE(std::regex_match(cells["time"], time)) << cells["time"];
        EXPECT_EQ(cells["kind"], "sample");
        const std::string stepB = std::to_string(28 - static_cast<int>(r));
        EXPECT_EQ(cells["controller_temperature_A"], "25");
        EXPECT_EQ(cells["controller_temperature_B"], stepB);
        EXPECT_EQ(cells["tessel_temperature_A"], "24");
        EXPECT_EQ(cells["tessel_temperature_B"], std::to_string(20 + static_cast<int>(r)));
        EXPECT_EQ(cells["led_voltage_A"], "0");
        EXPECT_EQ(cells["input_voltage"], "24000");
        EXPECT_EQ(cells["analog_voltage"], "0");
        EXPECT_EQ(cells["error_code"], "3");
        // What the polls do not read stays empty.
        EXPECT_EQ(cells["set_current_A"], "");
        EXPECT_EQ(cells["actual_current_D"], "");
    }
    // In this fixed-width time format, string order is time order, so the second row's time must
    // be later.
    EXPECT_LT((*records)[1][0], (*records)[2][0]);
    // Each poll asked once for each reading, through the page's own ticks.
    const Texts received = unit.ReceivedCommands();
    EXPECT_EQ(std::count(received.begin(), received.end(), "TE"), 2);
    EXPECT_EQ(std::count(received.begin(), received.end(), "VT"), 2);
    EXPECT_EQ(std::count(received.begin(), received.end(), "ER"), 2);
}

INSTANTIATE_TEST_SUITE_P(Cli, MonitorCsv,
                         ::testing::Values(MonitorRow{"ToAFile", false, nullptr},
                                           MonitorRow{"ToStandardOutputUnderAGermanLocale", true,
                                                      "de_DE.UTF-8"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(MonitorCli, SigintEndsTheMonitoringWithTheDisconnectOfTheEnd) {
    SimUnit unit;
    SimTcpServer server(unit);
    // 600 s of monitoring, so the run ends only through the signal.
    CliProcess cli(
        {"--tcp", "127.0.0.1:" + std::to_string(server.Port()), "--monitor", "600", "--csv", "-"});
    // The header and the first row are out, each at once.
    ASSERT_TRUE(cli.ReadUntil([](const std::string& out, const std::string&) {
        // Two newlines mean the header and the first row have both been written.
        return std::count(out.begin(), out.end(), '\n') >= 2;
    }));
    cli.Signal(SIGINT);
    const CliRun& run = cli.Finish();

    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_TRUE(HasLine(run.Err, "All LEDs switched off, Send: LC 0")) << run.Err;
    EXPECT_TRUE(HasLine(run.Err, ">> Info: Disconnect complete"));
    // Waits up to 5 s for the server to count one quit, i.e. the run's disconnect reached the
    // unit.
    EXPECT_TRUE(server.WaitForQuits(1, 5000));
    const Texts received = unit.ReceivedCommands();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back(), "LC 0");
    const std::optional<Records> records = ReadRfc4180(run.Out);
    ASSERT_TRUE(records.has_value()) << run.Out;
    // At least the header and one row. More polls may have run before the signal arrived.
    EXPECT_GE(records->size(), 2u);
}

// A unit that answers every command, late: the run is signalled while it waits for the
// reply to the first command of the identification.
struct StopRow {
    // SecondSignal tests a second signal that arrives while the run is already closing.
    const char* Name;
    int Signal;
    bool Serial;
    int SecondSignal; // 0: none; else sent once the closing "LC 0" is on its way
};

void PrintTo(const StopRow& row, std::ostream* os) {
    *os << row.Name;
}

class SignalDuringAWait : public ::testing::TestWithParam<StopRow> {};

// Replies come 1500 ms late, so the signal, sent about 200 ms after "IF" goes out, lands while the
// run waits for that reply.
TEST_P(SignalDuringAWait, EndsItKeepsTheLinkAndStillSwitchesOffAndQuits) {
    const StopRow& row = GetParam();
    SimUnit unit;
    SimFaults faults;
    faults.ReplyDelayMs = 1500;
    unit.SetFaults(faults);
    std::optional<SimTcpServer> server;
    std::optional<SimSerialPort> port;
    Texts args;
    if (row.Serial) {
        port.emplace(unit);
        args = {"--serial", port->SlavePath(), "TE"};
    } else {
        server.emplace(unit);
        args = {"--tcp", "127.0.0.1:" + std::to_string(server->Port()), "TE"};
    }
    CliProcess cli(args);
    // "Send: IF" on standard output marks the first identification command as sent.
    ASSERT_TRUE(cli.ReadUntil(
        [](const std::string& out, const std::string&) { return HasLine(out, "Send: IF"); }));
    // Well inside the reply's delay.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Checks that the wait is still open: the unit has seen IF and nothing after it.
    ASSERT_EQ(unit.ReceivedCommands(), Texts{"IF"});
    cli.Signal(row.Signal);
    // Once the closing "LC 0" is out, a second signal ends the process at once with 128 plus the
    // signal's number, e.g. SIGINT 2 gives 130 and SIGTERM 15 gives 143.
    if (row.SecondSignal != 0) {
        ASSERT_TRUE(cli.ReadUntil([](const std::string& out, const std::string&) {
            return HasLine(out, "All LEDs switched off, Send: LC 0");
        }));
        cli.Signal(row.SecondSignal);
        const CliRun& run = cli.Finish();
        EXPECT_EQ(run.Exit, 128 + row.SecondSignal) << run.Err;
        return;
    }
    const CliRun& run = cli.Finish();

    // A first signal gives exit 1, is reported on standard error, and does not count as a lost
    // connection.
    EXPECT_EQ(run.Exit, 1);
    EXPECT_TRUE(HasLine(run.Err, "lumatrel-cli: stopped by signal " + std::to_string(row.Signal)))
        << run.Err;
    EXPECT_EQ(run.Err.find("connection lost"), std::string::npos) << run.Err;
    EXPECT_TRUE(HasLine(run.Out, "++ Waiting stopped, no reply taken to: IF")) << run.Out;
    EXPECT_TRUE(HasLine(run.Out, "All LEDs switched off, Send: LC 0"));
    // Exactly one disconnect line, even though the signal ended a wait.
    EXPECT_EQ(CountLines(run.Out, ">> Info: Disconnect complete"), 1u);
    // Nothing else went out: not the rest of the identification, not "TE".
    EXPECT_EQ(unit.ReceivedCommands(), (Texts{"IF", "LC 0"}));
    // Only the TCP server counts quits. The serial rows have none to wait for.
    if (!row.Serial) {
        EXPECT_TRUE(server->WaitForQuits(1, 10000));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cli, SignalDuringAWait,
    ::testing::Values(StopRow{"SigintOverTcp", SIGINT, false, 0},
                      StopRow{"SigtermOverTcp", SIGTERM, false, 0},
                      StopRow{"SighupOverTcp", SIGHUP, false, 0},
                      StopRow{"SigintOverSerial", SIGINT, true, 0},
                      StopRow{"SighupOverSerial", SIGHUP, true, 0},
                      StopRow{"ASecondSigintEndsAtOnce", SIGINT, false, SIGINT},
                      StopRow{"SighupThenSigtermEndsAtOnce", SIGHUP, false, SIGTERM}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(MonitorCli, AFirstSignalDuringTheClosingSwitchOffStillQuitsTheSession) {
    SimUnit unit;
    SimFaults faults;
    // The 100 ms reply delay leaves time to signal while the closing "LC 0" still waits for its
    // reply.
    faults.ReplyDelayMs = 100;
    unit.SetFaults(faults);
    SimTcpServer server(unit);
    CliProcess cli({"--tcp", "127.0.0.1:" + std::to_string(server.Port()), "ST A"});
    auto switchedOff = [&unit] {
        const Texts commands = unit.ReceivedCommands();
        return std::find(commands.begin(), commands.end(), "LC 0") != commands.end();
    };
    // Polls every 1 ms, up to 60000 times (about 60 s), until "LC 0" has reached the unit.
    for (int i = 0; i < 60000 && !switchedOff(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(switchedOff());
    cli.Signal(SIGINT);
    const CliRun& run = cli.Finish();

    EXPECT_EQ(run.Exit, 1);
    EXPECT_TRUE(HasLine(run.Err, "lumatrel-cli: stopped by signal 2")) << run.Err;
    EXPECT_TRUE(HasLine(run.Out, "++ Waiting stopped, no reply taken to: LC 0")) << run.Out;
    EXPECT_EQ(run.Err.find("connection lost"), std::string::npos) << run.Err;
    // The signal ends the wait for "LC 0", but the session still disconnects exactly once and
    // quits at the server.
    EXPECT_EQ(CountLines(run.Out, ">> Info: Disconnect complete"), 1u) << run.Out;
    EXPECT_TRUE(server.WaitForQuits(1, 10000));
}

// A signal during a monitoring poll still ends the run with exit 0, but the interrupted poll
// writes no row.
TEST(MonitorCli, APollWhoseWaitASignalStoppedWritesNoRow) {
    SimUnit unit;
    SimTcpServer server(unit);
    CliProcess cli(
        {"--tcp", "127.0.0.1:" + std::to_string(server.Port()), "--monitor", "600", "--csv", "-"});
    auto polls = [&unit] {
        const Texts received = unit.ReceivedCommands();
        return std::count(received.begin(), received.end(), "TE");
    };
    for (int i = 0; i < 60000 && polls() < 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Exactly one TE means only the first tick has polled so far.
    ASSERT_EQ(polls(), 1);
    // The second poll (at 3 s) waits for its first reply when the signal comes.
    SimFaults faults = unit.Faults();
    faults.ReplyDelayMs = 1000;
    unit.SetFaults(faults);
    for (int i = 0; i < 60000 && polls() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(polls(), 2);
    // 200 ms after the second TE, well inside its 1000 ms reply delay, so the signal interrupts
    // that wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cli.Signal(SIGINT);
    const CliRun& run = cli.Finish();

    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_TRUE(HasLine(run.Err, "++ Waiting stopped, no reply taken to: TE")) << run.Err;
    EXPECT_EQ(run.Err.find("connection lost"), std::string::npos) << run.Err;
    const std::optional<Records> records = ReadRfc4180(run.Out);
    ASSERT_TRUE(records.has_value()) << run.Out;
    // Two records: the header and the first poll's row. The second poll never reached VT, so VT is
    // counted once.
    EXPECT_EQ(records->size(), 2u) << "the header and the first poll only\n" << run.Out;
    const Texts received = unit.ReceivedCommands();
    EXPECT_EQ(received.back(), "LC 0");
    EXPECT_EQ(std::count(received.begin(), received.end(), "VT"), 1);
    EXPECT_TRUE(server.WaitForQuits(1, 10000));
}

// A signal during a command file stops it after the command in flight. The file's end marker is
// still logged and "LC 0" still sent, but "TE" on the line after the file never goes out.
TEST(MonitorCli, ASignalDuringACommandFileEndsItWithoutSendingOrLoggingTheRest) {
    SimUnit unit;
    SimFaults faults;
    faults.ReplyDelayMs = 150;
    unit.SetFaults(faults);
    SimTcpServer server(unit);
    TempFolder temp;
    const std::string file = (temp.Path() / "seq.txt").string();
    // Replies take 150 ms, so the signal comes while "ST A" waits for its reply.
    std::ofstream(file, std::ios::binary) << "ST A\nST B\nST C\n";
    CliProcess cli({"--tcp", "127.0.0.1:" + std::to_string(server.Port()), "--run", file, "TE"});
    auto sent = [&unit] {
        const Texts received = unit.ReceivedCommands();
        return std::find(received.begin(), received.end(), "ST A") != received.end();
    };
    for (int i = 0; i < 60000 && !sent(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(sent());
    cli.Signal(SIGTERM);
    const CliRun& run = cli.Finish();

    EXPECT_EQ(run.Exit, 1) << run.Err;
    const Texts received = unit.ReceivedCommands();
    ASSERT_GE(received.size(), 2u);
    // "ST A" is the last command before the closing "LC 0", so ST B, ST C and TE were never sent.
    EXPECT_EQ(Texts(received.end() - 2, received.end()), (Texts{"ST A", "LC 0"}));
    EXPECT_TRUE(HasLine(run.Out, "++ Waiting stopped, no reply taken to: ST A")) << run.Out;
    EXPECT_FALSE(HasLine(run.Out, "Send: ST B")) << run.Out;
    EXPECT_TRUE(HasLine(run.Out, "*** end run commands from file: " + file + " ***"));
    EXPECT_TRUE(server.WaitForQuits(1, 10000));
}

TEST(MonitorCli, ATickDueWhileTheLastOneStillRunsIsSkipped) {
    SimUnit unit;
    SimTcpServer server(unit);
    // No signal is sent: a 7 s run ends by itself, and Finish waits for that end.
    CliProcess cli(
        {"--tcp", "127.0.0.1:" + std::to_string(server.Port()), "--monitor", "7", "--csv", "-"});
    // Once the first tick has polled, each reply takes 1.2 s: the second tick, at 3 s, runs
    // past the third one's time (6 s), which is skipped, and the fourth (9 s) is too late.
    auto polled = [&unit] {
        const Texts received = unit.ReceivedCommands();
        return std::find(received.begin(), received.end(), "TE") != received.end();
    };
    for (int i = 0; i < 60000 && !polled(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The first tick has polled at full speed before the reply delay goes up.
    ASSERT_TRUE(polled());
    SimFaults faults = unit.Faults();
    faults.ReplyDelayMs = 1200;
    unit.SetFaults(faults);
    const CliRun& run = cli.Finish();

    EXPECT_EQ(run.Exit, 0) << run.Err;
    const Texts received = unit.ReceivedCommands();
    // Two polls, at 0 s and 3 s, give the header plus two rows. The skipped tick sends no TE.
    EXPECT_EQ(std::count(received.begin(), received.end(), "TE"), 2);
    EXPECT_EQ(received.back(), "LC 0");
    const std::optional<Records> records = ReadRfc4180(run.Out);
    ASSERT_TRUE(records.has_value()) << run.Out;
    EXPECT_EQ(records->size(), 3u) << run.Out;
}

struct UsageRow {
    const char* Name;
    Texts Args;
};

void PrintTo(const UsageRow& row, std::ostream* os) {
    *os << row.Name;
}

class MonitorUsage : public ::testing::TestWithParam<UsageRow> {};

// Exit 2, and standard error begins with "lumatrel-cli: " (rfind at position 0 tests the prefix).
TEST_P(MonitorUsage, IsRefusedBeforeAnythingIsOpened) {
    const CliRun run = RunCli(GetParam().Args);
    EXPECT_EQ(run.Exit, 2) << run.Err;
    EXPECT_EQ(run.Err.rfind("lumatrel-cli: ", 0), 0u) << run.Err;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, MonitorUsage,
    ::testing::Values(UsageRow{"CsvWithoutMonitor", {"--tcp", "127.0.0.1", "--csv", "-"}},
                      UsageRow{"MonitorOfNoSeconds", {"--tcp", "127.0.0.1", "--monitor", "0"}},
                      UsageRow{"MonitorOfNoNumber", {"--tcp", "127.0.0.1", "--monitor", "5s"}},
                      UsageRow{"MonitorWithoutSeconds", {"--tcp", "127.0.0.1", "--monitor"}},
                      UsageRow{"CsvOfNoFile",
                               {"--tcp", "127.0.0.1", "--monitor", "5", "--csv", ""}},
                      UsageRow{"DiscoverDoesNotMonitor", {"--discover", "--monitor", "5"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// A CSV path in a missing folder is refused with the exact error text, before any session starts
// at the server.
TEST(MonitorCli, ACsvFileThatCannotBeMadeCostsNoConnection) {
    SimUnit unit;
    SimTcpServer server(unit);
    TempFolder temp;
    const std::string path = (temp.Path() / "no-such-folder" / "readings.csv").string();
    const CliRun run = RunCli(
        {"--tcp", "127.0.0.1:" + std::to_string(server.Port()), "--monitor", "5", "--csv", path});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(run.Err, "lumatrel-cli: Cannot write " + path + ": No such file or directory\n");
    EXPECT_EQ(server.SessionCount(), 0);
}

// An existing CSV file is replaced only once the unit is connected, and one nobody may write is
// refused before anything is connected, as the program's other saves refuse it.
TEST(MonitorCli, AnExistingCsvFileIsKeptUntilTheUnitIsConnected) {
    struct Row {
        const char* name;
        // readOnly is true: the file cannot be written but the unit answers. false: the file can
        // be written but nothing listens on the port.
        bool readOnly; // the file, else the unit that is not there
        const char* reason;
    };
    for (const Row& row : {Row{"NoUnitAnswers", false, nullptr},
                           Row{"AFileNobodyMayWrite", true, "Permission denied"}}) {
        SCOPED_TRACE(row.name);
        SimUnit unit;
        SimTcpServer server(unit);
        // A port that refuses: bound, never listening.
        const int refusing = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(refusing, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(::bind(refusing, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::getsockname(refusing, reinterpret_cast<sockaddr*>(&address), &length), 0);
        // Each row points at one failure: the read-only row uses the real server, and the other
        // row uses the refusing port.
        const int port = row.readOnly ? server.Port() : ntohs(address.sin_port);
        TempFolder temp;
        const std::string path = (temp.Path() / "readings.csv").string();
        std::ofstream(path, std::ios::binary) << "the earlier readings\r\n";
        if (row.readOnly) {
            // Read permission only, for owner, group and others.
            std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::group_read |
                                                   std::filesystem::perms::others_read);
        }
        const CliRun run =
            RunCli({"--tcp", "127.0.0.1:" + std::to_string(port), "--monitor", "5", "--csv", path});
        ::close(refusing);

        EXPECT_EQ(run.Exit, 1) << run.Err;
        // In both rows the earlier content must still be there, byte for byte.
        EXPECT_EQ(ReadFile(path), "the earlier readings\r\n");
        EXPECT_EQ(server.SessionCount(), 0);
        // The NoUnitAnswers row has no reason; only the exit code, the file and the session count
        // are checked for it.
        if (row.reason != nullptr) {
            EXPECT_EQ(run.Err, "lumatrel-cli: Cannot write " + path + ": " + row.reason + "\n");
        }
    }
}

} // namespace
