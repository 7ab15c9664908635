// lumatrel-cli --monitor against simulated units, and what SIGINT does to a run: the CSV rows
// read back by a strict RFC 4180 reader, the closing disconnect after a signal, and a wait
// that a signal stops.
#include "SimTcpServer.h"
#include "SimUnit.h"
#include "support/CliRun.h"
#include "support/FileText.h"
#include "support/TempFolder.h"
#include "support/TricklingPeer.h"
#include "unit/ReadingsCsv.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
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
    Records records;
    Texts record;
    std::size_t i = 0;
    while (i < text.size()) {
        std::string field;
        if (text[i] == '"') {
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
        if (text.compare(i, 2, "\r\n") != 0) {
            return std::nullopt;
        }
        i += 2;
        records.push_back(record);
        record.clear();
    }
    return records;
}

Texts HeaderFields() {
    Texts fields = {"time", "kind"};
    for (int q = 0; q < kQuantityCount; ++q) {
        fields.push_back(QuantityColumnName(static_cast<Quantity>(q)));
    }
    return fields;
}

// A row as column name to value.
std::map<std::string, std::string> ByColumn(const Texts& header, const Texts& row) {
    std::map<std::string, std::string> cells;
    for (std::size_t i = 0; i < header.size() && i < row.size(); ++i) {
        cells[header[i]] = row[i];
    }
    return cells;
}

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
    SimChannel b = unit.Channel(1);
    b.ControllerTemp = 28;
    b.TesselTemp = 20;
    unit.SetChannel(1, b);
    unit.SetErrorCode(3);
}

struct MonitorRow {
    const char* Name;
    bool ToStdout;
    const char* Locale; // nullptr: the environment's
};

void PrintTo(const MonitorRow& row, std::ostream* os) {
    *os << row.Name;
}

class MonitorCsv : public ::testing::TestWithParam<MonitorRow> {};

TEST_P(MonitorCsv, HoldsAHeaderAndARowPerPollWithTheValuesTheUnitSent) {
    const MonitorRow& row = GetParam();
    std::vector<std::string> environment;
    if (row.Locale != nullptr) {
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
    const CliRun run = RunCli({"--tcp", "127.0.0.1:" + std::to_string(server.Port()), "--monitor",
                               "4", "--csv", row.ToStdout ? "-" : path},
                              environment);

    ASSERT_EQ(run.Exit, 0) << run.Err;
    const std::string csv = row.ToStdout ? run.Out : ReadFile(path);
    const std::string log = row.ToStdout ? run.Err : run.Out;
    // The log goes elsewhere, whole.
    EXPECT_TRUE(HasLine(log, ">> Monitoring temperature conditions is started")) << log;
    EXPECT_TRUE(HasLine(log, "All LEDs switched off, Send: LC 0"));
    const std::optional<Records> records = ReadRfc4180(csv);
    ASSERT_TRUE(records.has_value()) << csv;
    ASSERT_EQ(records->size(), 3u) << csv;
    EXPECT_EQ(records->front(), HeaderFields());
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
    CliProcess cli(
        {"--tcp", "127.0.0.1:" + std::to_string(server.Port()), "--monitor", "600", "--csv", "-"});
    // The header and the first row are out, each at once.
    ASSERT_TRUE(cli.ReadUntil([](const std::string& out, const std::string&) {
        return std::count(out.begin(), out.end(), '\n') >= 2;
    }));
    cli.Signal(SIGINT);
    const CliRun& run = cli.Finish();

    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_TRUE(HasLine(run.Err, "All LEDs switched off, Send: LC 0")) << run.Err;
    EXPECT_TRUE(HasLine(run.Err, ">> Info: Disconnect complete"));
    EXPECT_TRUE(server.WaitForQuits(1, 5000));
    const Texts received = unit.ReceivedCommands();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back(), "LC 0");
    const std::optional<Records> records = ReadRfc4180(run.Out);
    ASSERT_TRUE(records.has_value()) << run.Out;
    EXPECT_GE(records->size(), 2u);
}

TEST(MonitorCli, SigintDuringAWaitStopsItAsItsTimeLimitWouldThenDisconnects) {
    // The first command of the identification gets a reply that trickles in for minutes.
    TricklingPeer peer(100);
    CliProcess cli({"--tcp", "127.0.0.1:" + std::to_string(peer.Port()), "TE"});
    for (int i = 0; i < 3000 && peer.LinesSent() < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(peer.LinesSent(), 3);
    cli.Signal(SIGINT);
    const CliRun& run = cli.Finish();

    EXPECT_EQ(run.Exit, 1);
    EXPECT_TRUE(HasLine(run.Out, "++ IO-Error -4008 thrown: GetResponse failed with error code 11 "
                                 "(stopped by the operator)"))
        << run.Out;
    EXPECT_TRUE(HasLine(run.Out, "  Exception: IO-error on Tcp interface"));
    EXPECT_EQ(CountLines(run.Out, ">> Info: Disconnect complete"), 2u);
    EXPECT_TRUE(HasLine(run.Err, "TCP connection lost RKM5 SerialNumber: ")) << run.Err;
    // Nothing after the stopped wait was sent: not the rest of the identification, not "TE".
    EXPECT_EQ(peer.Commands().size(), 1u);
}

struct UsageRow {
    const char* Name;
    Texts Args;
};

void PrintTo(const UsageRow& row, std::ostream* os) {
    *os << row.Name;
}

class MonitorUsage : public ::testing::TestWithParam<UsageRow> {};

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

} // namespace
