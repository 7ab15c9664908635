// lumatrel-cli against units played by the test itself, each with a habit of its own on the
// wire: the login prompt it sends, when its prompt follows a reply, the rate of its serial
// line, when it answers the discovery enquiry, and what its replies carry.
#include "SimFrames.h"
#include "SimUnit.h"
#include "support/CliRun.h"
#include "support/Fakes.h"
#include "support/LineSpeed.h"
#include "support/PtyPair.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using Texts = std::vector<std::string>;

namespace {

// Everything the peers wait for is bounded, so a broken run fails instead of hanging.
constexpr int kWaitMs = 15000;

std::string Target(std::uint16_t port) {
    return "127.0.0.1:" + std::to_string(port);
}

// A telnet-style unit on loopback for one session, with the habits given. Its replies are a
// simulated unit's, but for the texts the habits put in.
class TelnetPeer {
public:
    // The defaults give a prompt that quotes the login it wants, and a unit that accepts just that
    // login.
    struct Habits {
        std::string Prompt = "Login as 'u' password 'p': ";
        std::string User = "u"; // the login the unit accepts
        std::string Password = "p";
        // A negative value sends the ">>" in the same send as the reply; zero or more sends it
        // alone after sleeping that many milliseconds.
        int LatePromptMs = -1; // the ">>" follows the reply's CR LF this late, on its own
        // Returning nullopt keeps the simulated unit's reply for that command, so a hook can
        // change a single command and leave the rest alone.
        std::function<std::optional<std::string>(const std::string& command)> Reply;
    };

    // Binding port 0 lets the kernel pick a free port, which getsockname then reads back; the
    // thread starts only after m_port is set.
    explicit TelnetPeer(Habits habits) : m_habits(std::move(habits)) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
            ::listen(m_listen, 1) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
            ADD_FAILURE() << "TelnetPeer: no listener";
        }
        m_port = ntohs(sa.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    TelnetPeer(const TelnetPeer&) = delete;
    TelnetPeer& operator=(const TelnetPeer&) = delete;
    // Joining comes before closing the listener because Run may still be polling it; the join
    // returns at most about kWaitMs after the last input.
    ~TelnetPeer() {
        m_thread.join();
        ::close(m_listen);
    }

    std::uint16_t Port() const { return m_port; }
    // Returns a copy under the lock, since the session thread writes m_login.
    Texts Login() const {
        std::lock_guard lock(m_mutex);
        return m_login;
    }

private:
    // Hands out input already buffered before reading more, so several inputs arriving in one recv
    // are each returned in turn; false means a timeout, an error or the client closing.
    bool Next(int fd, SimInputBuffer& input, SimInput& next) {
        for (;;) {
            if (auto ready = input.Next()) {
                next = std::move(*ready);
                return true;
            }
            pollfd pfd{fd, POLLIN, 0};
            char buffer[1024];
            if (::poll(&pfd, 1, kWaitMs) != 1) {
                return false;
            }
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return false;
            }
            input.Append(buffer, static_cast<std::size_t>(n));
        }
    }
    static void Send(int fd, const std::string& bytes) {
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

    // Serves exactly one session: login, then answers until "q", a timeout or the client closes.
    // If either login read fails, the failed SimInput is still compared, so the login is refused.
    void Run() {
        pollfd lp{m_listen, POLLIN, 0};
        if (::poll(&lp, 1, kWaitMs) != 1) {
            return;
        }
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        SimInputBuffer input;
        SimInput user;
        SimInput password;
        Send(fd, m_habits.Prompt);
        if (Next(fd, input, user)) {
            Send(fd, "Password: ");
            if (Next(fd, input, password)) {
                std::lock_guard lock(m_mutex);
                m_login = {user.text, password.text};
            }
        }
        if (user.text != m_habits.User || password.text != m_habits.Password) {
            Send(fd, "\r\nLogin incorrect\r\n");
            ::close(fd);
            return;
        }
        Send(fd, "\r\nRKM5 ready\r\n>>");
        // Only SimInput::Kind::Line is treated as a typed line; any other kind is taken as a
        // framed command and answered.
        for (SimInput next; Next(fd, input, next);) {
            if (next.kind == SimInput::Kind::Line) {
                if (next.text == "q") {
                    Send(fd, "bye\r\n");
                    break;
                }
                continue;
            }
            std::string text = m_unit.Respond(next.text);
            if (m_habits.Reply) {
                text = m_habits.Reply(next.text).value_or(text);
            }
            // Each reply is framed with kStx and kEtx and followed by CR LF, as the habits'
            // comment on the late prompt assumes.
            const std::string reply = kStx + text + kEtx + "\r\n";
            if (m_habits.LatePromptMs < 0) {
                Send(fd, reply + ">>");
                continue;
            }
            // With LatePromptMs 30, the client first sees the framed reply and only 30 ms later
            // sees ">>" alone; this is the two-byte leftover the late-prompt test expects to be
            // reported.
            Send(fd, reply);
            std::this_thread::sleep_for(std::chrono::milliseconds(m_habits.LatePromptMs));
            Send(fd, ">>");
        }
        ::close(fd);
    }

    Habits m_habits;
    SimUnit m_unit;
    int m_listen = -1;
    std::uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    Texts m_login;
    std::thread m_thread;
};

// A serial unit on a pseudo-terminal that answers each frame, noting the line's rate as the
// first command arrives.
class SerialPeer {
public:
    // m_thread is the last member, so the pty, the unit and both atomics are constructed before
    // Run starts using them.
    SerialPeer() : m_thread([this] { Run(); }) {}
    SerialPeer(const SerialPeer&) = delete;
    SerialPeer& operator=(const SerialPeer&) = delete;
    // Run polls in 50 ms steps, so after m_stop is set the join returns within about that long.
    ~SerialPeer() {
        m_stop = true;
        m_thread.join();
    }
    const std::string& Path() const { return m_pty.SlavePath(); }
    unsigned RateAtFirstCommand() const { return m_rate.load(); }

private:
    // Reads one byte at a time: kStx starts a new frame, kEtx answers the bytes collected since,
    // and every other byte is appended to the frame.
    void Run() {
        std::string frame;
        while (!m_stop) {
            pollfd pfd{m_pty.Master(), POLLIN, 0};
            if (::poll(&pfd, 1, 50) != 1) {
                continue;
            }
            char byte = 0;
            if (::read(m_pty.Master(), &byte, 1) != 1) {
                continue;
            }
            if (byte == kStx) {
                frame.clear();
            } else if (byte == kEtx) {
                if (m_rate.load() == 0) {
                    // The rate is read from the slave side only once, when the first frame ends,
                    // so it shows the speed the CLI set before its first command.
                    m_rate = LineOutputSpeed(m_pty.SlaveHold());
                }
                // Replies carry only the frame, with no CR LF and no prompt, unlike the telnet
                // peer.
                m_pty.Write(kStx + m_unit.Respond(frame) + kEtx);
            } else {
                frame.push_back(byte);
            }
        }
    }

    PtyPair m_pty;
    SimUnit m_unit;
    std::atomic<bool> m_stop{false};
    // Zero means no command has arrived yet; it is atomic because the test thread reads it while
    // Run writes it.
    std::atomic<unsigned> m_rate{0};
    std::thread m_thread;
};

// Answers one discovery enquiry on the loopback net's broadcast address with the datagrams
// given, each its delay after the enquiry arrived.
class DiscoveryPeer {
public:
    struct Answer {
        int DelayMs;
        std::string Datagram;
    };
    DiscoveryPeer(std::uint16_t port, std::vector<Answer> answers) : m_answers(std::move(answers)) {
        m_listen = Bound("127.255.255.255", port);
        m_reply = Bound("127.0.0.1", 0);
        m_thread = std::thread([this] { Run(); });
    }
    DiscoveryPeer(const DiscoveryPeer&) = delete;
    DiscoveryPeer& operator=(const DiscoveryPeer&) = delete;
    ~DiscoveryPeer() {
        m_thread.join();
        ::close(m_listen);
        ::close(m_reply);
    }

    // Builds an answer in the layout the discovery test expects: the serial is the fifth
    // dot-separated field of the first line, and the address is on the third line.
    static std::string UnitAnswer(const std::string& serial, const std::string& address) {
        return "RKM5.x.x.x." + serial + ".x.x\nRKM5\n" + address + "\r\nNC\n";
    }

private:
    // SO_REUSEADDR is set before binding; a failed bind is recorded as a test failure, but the
    // descriptor is still returned and used.
    static int Bound(const char* address, std::uint16_t port) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &sa.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
            ADD_FAILURE() << "DiscoveryPeer: cannot bind " << address;
        }
        return fd;
    }
    // Waits up to kWaitMs for one enquiry, and answers only a datagram of exactly 15 bytes; any
    // other length ends the peer silently.
    void Run() {
        pollfd pfd{m_listen, POLLIN, 0};
        if (::poll(&pfd, 1, kWaitMs) != 1) {
            return;
        }
        char enquiry[64];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        if (::recvfrom(m_listen, enquiry, sizeof enquiry, 0, reinterpret_cast<sockaddr*>(&from),
                       &len) != 15) {
            return;
        }
        const auto arrived = std::chrono::steady_clock::now();
        for (const Answer& answer : m_answers) {
            // Delays count from the enquiry's arrival rather than from the previous answer, so
            // delays of 0, 5, 10 and 650 send at those times after arrival.
            std::this_thread::sleep_until(arrived + std::chrono::milliseconds(answer.DelayMs));
            ::sendto(m_reply, answer.Datagram.data(), answer.Datagram.size(), 0,
                     reinterpret_cast<sockaddr*>(&from), len);
        }
    }

    std::vector<Answer> m_answers;
    int m_listen = -1;
    int m_reply = -1;
    std::thread m_thread;
};

} // namespace

// The prompt quotes a single name instead of a login and password, and the CLI must answer with
// admin and plovermast, which Login() shows it sent.
TEST(CliUnitPeers, APromptQuotingOneNameAloneLogsInWithTheServiceLogin) {
    TelnetPeer::Habits habits;
    habits.Prompt = "'rkm5': ";
    habits.User = "admin";
    habits.Password = "plovermast";
    TelnetPeer peer(habits);
    const CliRun run = RunCli({"--tcp", Target(peer.Port()), "VR"});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(peer.Login(), (Texts{"admin", "plovermast"}));
    EXPECT_TRUE(run.Printed("Receive < vr 05,01")) << run.Out;
}

// With the prompt arriving 30 ms after each reply, each of the four replies must still be printed
// for its own command, and the trailing ">>" must be reported on stderr as 2 stale bytes.
TEST(CliUnitPeers, APromptSentLateLeavesEveryReplyWithItsCommand) {
    TelnetPeer::Habits habits;
    habits.LatePromptMs = 30;
    TelnetPeer peer(habits);
    const CliRun run =
        RunCli({"--tcp", Target(peer.Port()), "VR", "ID", "MO", "ER"}, {"LUMATREL_TRACE=1"});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    for (const char* line :
         {"Receive < vr 05,01", "Receive < id 1", "Receive < mo 1", "Receive < er 0"}) {
        EXPECT_TRUE(run.Printed(line)) << line << "\n" << run.Out;
    }
    EXPECT_EQ(run.Out.find("Exception"), std::string::npos) << run.Out;
    EXPECT_NE(run.Err.find("127.0.0.1: 2 stale bytes discarded: >>"), std::string::npos) << run.Err;
}

// Only MO gets a reply that carries terminal control sequences; ESC, BEL, CR and DEL must appear
// as \x escapes, and no raw ESC or CR may reach stdout.
TEST(CliUnitPeers, ControlCharactersInRepliesArePrintedEscaped) {
    TelnetPeer::Habits habits;
    habits.Reply = [](const std::string& command) -> std::optional<std::string> {
        if (command != "MO") {
            return std::nullopt;
        }
        return "mo 1\x1b]0;owned\x07\r\x1b[2K\x7f";
    };
    TelnetPeer peer(habits);
    const CliRun run = RunCli({"--tcp", Target(peer.Port()), "MO"});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_TRUE(run.Printed("Receive < mo 1\\x1b]0;owned\\x07\\x0d\\x1b[2K\\x7f")) << run.Out;
    EXPECT_EQ(run.Out.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.Out.find('\r'), std::string::npos);
}

class CliSerialRates : public ::testing::TestWithParam<int> {};

// The rate is passed as an "@rate" suffix on the pty path, and the peer checks that the line's
// output speed equals it when the first command arrives.
TEST_P(CliSerialRates, OpenThePortAtTheRateGiven) {
    SerialPeer peer;
    const CliRun run = RunCli({"--serial", peer.Path() + "@" + std::to_string(GetParam()), "VR"});
    EXPECT_EQ(run.Exit, 0) << run.Out << run.Err;
    EXPECT_TRUE(run.Printed("Receive < vr 05,01")) << run.Out;
    EXPECT_EQ(peer.RateAtFirstCommand(), static_cast<unsigned>(GetParam()));
}

// Each instance is named after its rate, e.g. "56000".
INSTANTIATE_TEST_SUITE_P(RatesWithoutAConstant, CliSerialRates,
                         ::testing::Values(56000, 128000, 256000),
                         [](const auto& info) { return std::to_string(info.param); });

// Five answers come at once, then junk at 5 ms and a serial with an escape sequence at 10 ms, then
// a unit at 650 ms that reuses 10.0.0.5. The junk is not listed, the late unit is, and the shared
// address is reported with 650 as SerNr1 and 105 as SerNr2.
TEST(CliUnitPeers, DiscoveryListsALateUnitAfterQuickOnesAndEscapesWhatItPrints) {
    const std::uint16_t port = FreeUdpPort();
    std::vector<DiscoveryPeer::Answer> answers;
    for (int unit = 1; unit <= 5; ++unit) {
        answers.push_back({0, DiscoveryPeer::UnitAnswer("10" + std::to_string(unit),
                                                        "10.0.0." + std::to_string(unit))});
    }
    // The length argument keeps the leading NUL, which a plain string literal passed without a
    // length would cut off.
    answers.push_back({5, std::string("\0junkjunkjun", 12)});
    answers.push_back({10, DiscoveryPeer::UnitAnswer("7\x1b[31m7", "10.0.0.7")});
    answers.push_back({650, DiscoveryPeer::UnitAnswer("650", "10.0.0.5")});
    DiscoveryPeer peer(port, answers);

    const CliRun run =
        RunCli({"--discover", "--adapters", "loopback", "--discovery-port", std::to_string(port)});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(
        run.OutLines(),
        (Texts{"101  -  10.0.0.1  -  not connected", "102  -  10.0.0.2  -  not connected",
               "103  -  10.0.0.3  -  not connected", "104  -  10.0.0.4  -  not connected",
               "105  -  10.0.0.5  -  not connected", "7\\x1b[31m7  -  10.0.0.7  -  not connected",
               "650  -  10.0.0.5  -  not connected", "Error Ip-Adresse exists multiple times:",
               "Ip-Adr:10.0.0.5", "    --> SerNr1 : 650", "    --> SerNr2 : 105"}))
        << run.Out;
}
