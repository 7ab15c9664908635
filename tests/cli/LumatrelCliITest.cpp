// lumatrel-cli run as a process against simulated units on loopback.
#include "SimDiscovery.h"
#include "SimSerialPort.h"
#include "SimTcpServer.h"
#include "SimUnit.h"
#include "support/CliRun.h"
#include "support/Fakes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using Texts = std::vector<std::string>;

namespace {

// Passes one connection through to a simulated unit and cuts it, both ways, as soon as the
// client sends a frame holding the marker: a link that fails at a chosen command.
class CuttingProxy {
public:
    // Binds to port 0 on loopback so the kernel picks a free port, which getsockname then reads
    // back into m_port. The listen backlog of 1 matches Run, which accepts a single connection.
    CuttingProxy(std::uint16_t target, std::string marker) : m_marker(std::move(marker)) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // getsockname reads len as the size of sa and writes back the size it filled in.
        socklen_t len = sizeof sa;
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(m_listen, 1);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&sa), &len);
        m_port = ntohs(sa.sin_port);
        // The thread starts last, once m_listen and m_port are set. A client must connect before
        // the proxy is destroyed, because Run first waits in accept.
        m_thread = std::thread([this, target] { Run(target); });
    }
    // Joins before closing the listener, so the thread never sees a closed descriptor. The join
    // returns once the relay has ended.
    ~CuttingProxy() {
        m_thread.join();
        ::close(m_listen);
    }
    std::uint16_t Port() const { return m_port; }

private:
    // Relays between one accepted client and a fresh connection to target, both ways. It stops
    // when either side reads end or error, when poll sees 10 s with no traffic, or when the marker
    // appears in the client's bytes. The chunk holding the marker is dropped, not forwarded.
    // Example with marker "CUT" and commands VR, CUT, IF: VR reaches the unit, the CUT frame never
    // does, both sockets close, and IF cannot follow.
    void Run(std::uint16_t target) {
        const int client = ::accept(m_listen, nullptr, nullptr);
        if (client < 0) {
            return;
        }
        const int unit = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(target);
        if (::connect(unit, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
            // Holds every byte the client has sent, so a marker split across two reads is still
            // found.
            std::string seen;
            pollfd fds[2] = {{client, POLLIN, 0}, {unit, POLLIN, 0}};
            for (bool going = true; going;) {
                // A poll error, or 10 s with nothing to read on either socket, also ends the
                // relay.
                if (::poll(fds, 2, 10000) <= 0) {
                    break;
                }
                for (int i = 0; i < 2 && going; ++i) {
                    // POLLHUP and POLLERR count too, so that the read below returns 0 or an error
                    // and ends the loop instead of spinning.
                    if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                        continue;
                    }
                    char buffer[4096];
                    const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                    if (n <= 0) {
                        going = false;
                        break;
                    }
                    // Only the client's direction is searched for the marker. The unit's replies
                    // always pass through unchanged.
                    if (i == 0) {
                        seen.append(buffer, static_cast<std::size_t>(n));
                        if (seen.find(m_marker) != std::string::npos) {
                            going = false;
                            break;
                        }
                    }
                    ::send(fds[1 - i].fd, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
                }
            }
        }
        ::close(unit);
        ::close(client);
    }

    std::string m_marker;
    int m_listen = -1;
    std::uint16_t m_port = 0;
    std::thread m_thread;
};

std::string Target(std::uint16_t port) {
    return "127.0.0.1:" + std::to_string(port);
}

} // namespace

// --help exits with 0 and names every option on standard output.
TEST(LumatrelCli, HelpExplainsTheOptions) {
    const CliRun run = RunCli({"--help"});
    EXPECT_EQ(run.Exit, 0);
    for (const char* option :
         {"--tcp", "--serial", "--run", "--yes", "--discover", "--adapters", "--discovery-port"}) {
        EXPECT_NE(run.Out.find(option), std::string::npos) << option;
    }
}

struct UsageCase {
    const char* Name;
    Texts Args;
};

class LumatrelCliUsage : public ::testing::TestWithParam<UsageCase> {};

// Each bad command line gives exit code 2, an empty standard output and "Usage:" on standard
// error.
TEST_P(LumatrelCliUsage, WrongUsageExitsWithTwoAndOpensNothing) {
    const CliRun run = RunCli(GetParam().Args);
    EXPECT_EQ(run.Exit, 2);
    EXPECT_TRUE(run.Out.empty()) << run.Out;
    EXPECT_NE(run.Err.find("Usage:"), std::string::npos);
}

// Name becomes the suffix of each instance's test name.
INSTANTIATE_TEST_SUITE_P(
    Args, LumatrelCliUsage,
    ::testing::Values(UsageCase{"NoUnit", {"VR"}},
                      UsageCase{"TwoUnits", {"--tcp", "127.0.0.1", "--serial", "COM1"}},
                      UsageCase{"UnknownOption", {"--tcp", "127.0.0.1", "--fast"}},
                      UsageCase{"PortOutOfRange", {"--tcp", "127.0.0.1:70000"}},
                      UsageCase{"BaudNotANumber", {"--serial", "COM1@fast"}},
                      UsageCase{"MissingValue", {"--tcp", "127.0.0.1", "--run"}},
                      UsageCase{"DiscoverWithAUnit", {"--discover", "--tcp", "127.0.0.1"}},
                      UsageCase{"AdaptersWithoutDiscover",
                                {"--tcp", "127.0.0.1", "--adapters", "loopback"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(LumatrelCli, SendsCommandsAndFilesInOrderPrintsTheLogAndSwitchesOffAtTheEnd) {
    SimUnit unit;
    SimTcpServer server(unit);
    TempFolder folder;
    const std::string file = (folder.Path() / "seq.txt").string();
    std::ofstream(file, std::ios::binary) << "// switch B\nLC F 1\n/* not\nLC G 1 */\nIY F 900\n";

    // After "--" even "--yes" is a command.
    const CliRun run =
        RunCli({"--tcp", Target(server.Port()), "MO 2", "--run", file, "--", "--yes"});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    const Texts received = unit.ReceivedCommands();
    // Things the connection sends before "MO 2" are skipped; the comparison starts at the first
    // given command.
    const auto mo = std::find(received.begin(), received.end(), "MO 2");
    ASSERT_NE(mo, received.end());
    EXPECT_EQ(Texts(mo, received.end()), (Texts{"MO 2", "LC F 1", "IY F 900", "--yes", "LC 0"}));
    EXPECT_EQ(unit.OperatingMode(), 2);
    EXPECT_EQ(unit.Channel(1).Current, 900);

    // The expected text keeps the program's own spelling, character for character.
    EXPECT_TRUE(run.Printed(">> TCP connection opend sucessfully, Ip Addr 127.0.0.1, port Number " +
                            std::to_string(server.Port())));
    EXPECT_TRUE(run.Printed("Send > MO 2"));
    EXPECT_TRUE(run.Printed("Receive < mo 2"));
    EXPECT_TRUE(run.Printed("*** run commands from " + file + " ***"));
    EXPECT_TRUE(run.Printed("Send: LC F 1"));
    EXPECT_TRUE(run.Printed("*** end run commands from file: " + file + " ***"));
    const Texts lines = run.OutLines();
    ASSERT_GE(lines.size(), 3u);
    // Disconnecting writes the last two lines of standard output.
    EXPECT_EQ(Texts(lines.end() - 2, lines.end()),
              (Texts{">> Info: Disconnect complete", "     ------------------------------"}));
    EXPECT_TRUE(run.Printed("All LEDs switched off, Send: LC 0"));
}

TEST(LumatrelCli, ASerialUnitIsReachedThroughThePseudoTerminalPath) {
    SimUnit unit;
    SimSerialPort port(unit);
    // A serial unit is given as path@baud; here the pseudo-terminal's slave side at 115200.
    const CliRun run = RunCli({"--serial", port.SlavePath() + "@115200", "LC H 1"});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_TRUE(run.Printed(">> Device " + port.SlavePath() + " opend sucessfully")) << run.Out;
    EXPECT_TRUE(run.Printed("Receive < lc H 1"));
    const Texts received = unit.ReceivedCommands();
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(Texts(received.end() - 2, received.end()), (Texts{"LC H 1", "LC 0"}));
}

TEST(LumatrelCli, MessageBoxesGoToStandardError) {
    SimUnit unit;
    SimTcpServer server(unit);
    // A command file that does not exist gives exit 1, and its message goes to standard error
    // only.
    const CliRun run = RunCli({"--tcp", Target(server.Port()), "--run", "/no/such/file.txt"});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_NE(run.Err.find("command Listfile could not be opened"), std::string::npos);
    EXPECT_EQ(run.Out.find("command Listfile could not be opened"), std::string::npos);
}

// A command file that is no regular file of at most 16 MB is refused with its reason; the run
// goes no further, switches the LEDs off and exits with 1.
TEST(LumatrelCli, ACommandFileThatCannotBeRunEndsTheRunWithTheLedsOff) {
    struct Row {
        const char* name;
        std::function<std::string(const TempFolder&)> make;
        const char* reason;
    };
    // Each row makes a path that passes opening by name but is refused for its kind or size, with
    // the reason the program must print.
    const std::vector<Row> rows = {
        {"endless device", [](const TempFolder&) { return std::string("/dev/zero"); },
         "it is a device, not a file"},
        {"fifo",
         [](const TempFolder& folder) {
             const std::string path = (folder.Path() / "pipe").string();
             EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
             return path;
         },
         "it is a pipe (FIFO), not a file"},
        {"folder", [](const TempFolder& folder) { return folder.Path().string(); },
         "it is a folder, not a file"},
        {"over sixteen megabytes",
         [](const TempFolder& folder) {
             const std::string path = (folder.Path() / "big.txt").string();
             std::ofstream(path, std::ios::binary) << "MO 2\n";
             // Grows the file to 16 MiB plus one byte, just over the limit, without writing its
             // content.
             EXPECT_EQ(::truncate(path.c_str(), 16 * 1024 * 1024 + 1), 0);
             return path;
         },
         "it holds more than 16 MB"},
    };
    // Each run waits its connection pauses in real time, so the rows run side by side.
    struct Started {
        SimUnit unit;
        std::unique_ptr<SimTcpServer> server;
        TempFolder folder;
        std::string path;
        std::unique_ptr<CliProcess> process;
    };
    std::vector<std::unique_ptr<Started>> started;
    for (const Row& row : rows) {
        auto one = std::make_unique<Started>();
        one->server = std::make_unique<SimTcpServer>(one->unit);
        one->path = row.make(one->folder);
        // All processes start before any is finished, so their waits overlap.
        one->process = std::make_unique<CliProcess>(std::vector<std::string>{
            "--tcp", Target(one->server->Port()), "--run", one->path, "MO 2"});
        started.push_back(std::move(one));
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        SimUnit& unit = started[i]->unit;
        const std::string& path = started[i]->path;
        const CliRun run = started[i]->process->Finish();
        EXPECT_EQ(run.Exit, 1);
        EXPECT_NE(run.Err.find("command Listfile could not be opened\n" + path + ": " + row.reason),
                  std::string::npos)
            << run.Err;
        const Texts received = unit.ReceivedCommands();
        // Only "LC 0" is required at the end. "MO 2" comes after the refused file and must never
        // be sent.
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(received.back(), "LC 0");
        EXPECT_EQ(std::count(received.begin(), received.end(), "MO 2"), 0);
        EXPECT_TRUE(run.Printed("All LEDs switched off, Send: LC 0"));
    }
}

TEST(LumatrelCli, NoUnitToConnectToExitsWithOne) {
    SimUnit unit;
    SimFaults faults;
    // The unit refuses connections, so the run exits with 1 before any command is sent.
    faults.RefuseConnections = true;
    unit.SetFaults(faults);
    SimTcpServer server(unit);
    const CliRun run = RunCli({"--tcp", Target(server.Port()), "VR"});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_FALSE(run.Printed("Send > VR"));
}

TEST(LumatrelCli, ALinkLostOnTheWayExitsWithOneAndSendsNoMore) {
    SimUnit unit;
    SimTcpServer server(unit);
    CuttingProxy proxy(server.Port(), "CUT");
    // The client connects to the proxy, not the server, so the link drops at the "CUT" command.
    const CliRun run = RunCli({"--tcp", Target(proxy.Port()), "VR", "CUT", "IF"});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_TRUE(run.Printed("Send > VR"));
    EXPECT_TRUE(run.Printed("Send > CUT"));
    EXPECT_TRUE(run.Printed("  Exception: IO-error on Tcp interface"));
    EXPECT_FALSE(run.Printed("Send > IF"));
    EXPECT_NE(run.Err.find("TCP connection lost RKM5 SerialNumber:"), std::string::npos);
}

TEST(LumatrelCli, DiscoveryOnLoopbackListsEachUnitAndReportsSharedAddresses) {
    // Both simulated units answer discovery on the same UDP port and report the same IP address.
    // The list shows both, and the shared address is reported as an error.
    const std::uint16_t port = FreeUdpPort();
    SimIdentity first;
    first.SerialNumber = "31001";
    first.IpAddress = "192.168.1.20";
    SimIdentity second = first;
    second.SerialNumber = "31002";
    SimUnit a(first);
    SimUnit b(second);
    SimDiscovery answerA(a, port);
    SimDiscovery answerB(b, port);

    const CliRun run =
        RunCli({"--discover", "--adapters", "loopback", "--discovery-port", std::to_string(port)});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_TRUE(run.Printed("31001  -  192.168.1.20  -  not connected")) << run.Out;
    EXPECT_TRUE(run.Printed("31002  -  192.168.1.20  -  not connected")) << run.Out;
    EXPECT_TRUE(run.Printed("Error Ip-Adresse exists multiple times:")) << run.Out;
    EXPECT_TRUE(run.Printed("Ip-Adr:192.168.1.20")) << run.Out;
}
