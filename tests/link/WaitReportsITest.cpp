// Every wait of the links and the discovery reports its wake-ups to the wait hook, wakes
// well before its bound, and ends, when told to stop, with what its time limit gives.
#include "SimSerialPort.h"
#include "SimTcpServer.h"
#include "SimUnit.h"
#include "link/CRKM5Rs232IoError.h"
#include "link/CRKM5Serio.h"
#include "link/CRKM5TcpIoError.h"
#include "link/CRKM5Tcpio.h"
#include "platform/Format.h"
#include "platform/NetworkAdapters.h"
#include "protocol/UnitDiscovery.h"
#include "support/Fakes.h"
#include "support/ScriptedPeer.h"
#include "support/ScriptedWaits.h"
#include "support/TricklingPeer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The name each link and the discovery below are attached to the hook with; the parameterised test
// requires every report of the stopped wait to carry it.
const char* const kWho = "RKM5 30001 (TCP 127.0.0.1)";

// A listener whose queue is full and that never accepts: a connect to it goes unanswered,
// as to a unit behind a dead switch.
class FullListener {
public:
    // Connects the filler before the constructor returns, so the listener is already full when a
    // test connects and that connect is left waiting.
    FullListener() {
        m_listen = ListenOnLoopback(m_port, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(m_port);
        // The one connection the queue takes.
        m_filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(m_filler, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        // The poll's result is not checked: it only gives the nonblocking filler up to 5 s to
        // finish connecting before the link tries its own connect.
        pollfd pfd{m_filler, POLLOUT, 0};
        ::poll(&pfd, 1, 5000);
    }
    // Closes the filler before the listening socket; OpenTcp has destroyed its link before the
    // lambda's listener goes out of scope.
    ~FullListener() {
        ::close(m_filler);
        ::close(m_listen);
    }
    std::uint16_t Port() const { return m_port; }

private:
    int m_listen = -1;
    int m_filler = -1;
    std::uint16_t m_port = 0;
};

// Copies the unit's current faults, sets only Silent and writes the set back, so faults set
// earlier stay and the reply the rows wait for never comes.
void Silence(SimUnit& unit) {
    SimFaults faults = unit.Faults();
    faults.Silent = true;
    unit.SetFaults(faults);
}

// What the waiting operation gave: its code and message.
struct Outcome {
    // These defaults are what Thrown gives when the call throws nothing, so an operation expected
    // to fail that succeeds shows up as 0 and an empty message.
    int Code = 0;
    std::string Message;
    // EXPECT_EQ compares both fields; the operator<< below prints them when a comparison fails.
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    return out << outcome.Code << " \"" << outcome.Message << "\"";
}

// Runs the call and turns an exception of type Error into its code and message; an exception of
// any other type passes through to the test.
template <typename Error, typename Call> Outcome Thrown(Call call) {
    try {
        call();
    } catch (const Error& error) {
        return {error.m_nError, error.m_strMessage};
    }
    return {};
}

// One wait to stop: What is the label the stop rule waits for and the reports are filtered by,
// LimitMs the bound every report must name, and Expected what the stopped operation must give.
struct WaitRow {
    const char* Name;
    std::string What;
    int LimitMs;
    // Brings a link (or a discovery) to the wait and runs it with the hook.
    std::function<Outcome(ScriptedWaits&)> Run;
    Outcome Expected;
};

// The hook is attached before Open, so the connect wait and both prompt waits of the login are
// reported under kWho; returns Open's code and the link's message.
Outcome OpenTcp(ScriptedWaits& waits, std::uint16_t port) {
    FakeServices fs;
    CRKM5Tcpio link(fs.pause);
    link.Waits().Attach(&waits, kWho);
    const int code = link.Open("127.0.0.1", port);
    return {code, link.m_strMessage};
}

// Built once, on the first call, as a function-local static; the lambdas it holds set up their own
// peers, units and ports each time a row runs.
const std::vector<WaitRow>& Rows() {
    static const std::vector<WaitRow> rows = {
        {"TcpConnectThatIsNotAnswered",
         "connect",
         5000,
         [](ScriptedWaits& waits) {
             // The listener outlives OpenTcp, which has destroyed its link before the listener's
             // destructor closes the filler and the listening socket.
             FullListener listener;
             return OpenTcp(waits, listener.Port());
         },
         {-4018, "++ Could not connect to RKM on 127.0.0.1, error code 110"}},
        {"TcpLoginPromptThatNeverComes",
         "login prompt",
         5000,
         [](ScriptedWaits& waits) {
             // A peer given no steps has nothing to send, so the link's wait for the login prompt
             // runs until the operator stops it.
             ScriptedPeer peer({});
             return OpenTcp(waits, peer.Port());
         },
         {-4019, "++ Error -4002: reading telnet login prompt failed with error code 11"}},
        {"TcpPasswordPromptThatNeverComes",
         "password prompt",
         5000,
         [](ScriptedWaits& waits) {
             // The peer sends a login prompt and reads the link's answer line, but never sends the
             // password prompt, so the wait stopped is the login's second one.
             ScriptedPeer peer(
                 {ScriptedPeer::Send("Login as 'u' password 'p': "), ScriptedPeer::ExpectLine()});
             return OpenTcp(waits, peer.Port());
         },
         {-4020, "++ Error -4002: reading telnet password prompt, failed with error code 11"}},
        {"TcpReplyThatNeverComes",
         "reply to TE",
         3000,
         [](ScriptedWaits& waits) {
             SimUnit unit;
             SimTcpServer server(unit);
             FakeServices fs;
             CRKM5Tcpio link(fs.pause);
             // The login runs before the unit goes silent and before the hook is attached, so the
             // only wait reported is the one for the reply; a failed open returns code 1, which
             // fails the comparison with the link's message shown.
             if (link.Open("127.0.0.1", server.Port()) != 0) {
                 return Outcome{1, link.m_strMessage};
             }
             Silence(unit);
             link.Waits().Attach(&waits, kWho);
             link.SendCmd("TE");
             std::string reply;
             return Thrown<CRKM5TcpIoError>([&] { link.GetResponse(reply); });
         },
         // The last receive found nothing, as at the time limit.
         {-4008, "++ IO-Error -4008 thrown: GetResponse failed with error code 11 (stopped by the "
                 "operator)"}},
        {"TcpCloseWhoseDrainGetsNothing",
         "closing",
         2000,
         [](ScriptedWaits& waits) {
             // The peer is busy elsewhere and neither answers "q" nor closes.
             std::vector<ScriptedPeer::Step> steps = ScriptedPeer::Login();
             // After the login the peer pauses 1.5 s, less than the closing wait's 2000 ms bound,
             // so the stop at 300 ms comes while the link is still waiting to close.
             steps.push_back(ScriptedPeer::Pause(1500));
             ScriptedPeer peer(steps);
             FakeServices fs;
             CRKM5Tcpio link(fs.pause);
             if (link.Open("127.0.0.1", peer.Port()) != 0) {
                 return Outcome{1, link.m_strMessage};
             }
             link.Waits().Attach(&waits, kWho);
             const int code = link.Close();
             // Sums Close's code and IsOpen: 0 when Close gave 0 and the link reports itself
             // closed.
             return Outcome{code + link.IsOpen(), ""};
         },
         {0, ""}},
        {"SerialReplyThatNeverComes",
         "reply to TE",
         5100,
         [](ScriptedWaits& waits) {
             SimUnit unit;
             // The unit is silent before the port exists, so nothing it receives over the
             // pseudo-terminal is answered.
             Silence(unit);
             SimSerialPort port(unit);
             CRKM5Serio link;
             if (link.Open(port.SlavePath(), 115200) != 0) {
                 return Outcome{1, link.m_strMessage};
             }
             link.Waits().Attach(&waits, kWho);
             link.SendCmd("TE");
             std::string reply;
             Outcome outcome = Thrown<CRKM5Rs232IoError>([&] { link.GetResponse(reply); });
             // The port's name is the pseudo-terminal's; the rest is fixed.
             const std::string portName = link.m_strPort;
             // Any other message is kept as it came, so a mismatch shows the real text rather than
             // the fixed one.
             if (outcome.Message ==
                 Format("++ Error -1014: Incomplete or no response from RKM5 on %s\n"
                        "response=\"\"",
                        portName.c_str())) {
                 outcome.Message = "incomplete, nothing collected";
             }
             return outcome;
         },
         {-1014, "incomplete, nothing collected"}},
        {"DiscoveryWindowWithoutAnswers",
         "discovery enquiry on 127.255.255.255",
         1000,
         [](ScriptedWaits& waits) {
             FixedNetworkAdapters loopback({NetworkAdapter{"lo", 0x7F000001u, 0xFF000000u}});
             UnitDiscovery discovery(loopback, FreeUdpPort());
             discovery.Waits().Attach(&waits, kWho);
             return Outcome{discovery.EnquireAllAdapters(0), ""};
         },
         {0, ""}},
    };
    return rows;
}

class Waits : public ::testing::TestWithParam<WaitRow> {};

TEST_P(Waits, ReportsItsWakeUpsAndEndsAsItsTimeLimitWouldWhenStopped) {
    const WaitRow& row = GetParam();
    ScriptedWaits waits;
    // The operator stops the wait once it has lasted a while: it must have reported more than
    // once by then, long before its bound.
    waits.StopWhen = [&row](const WaitProgress& progress) {
        return progress.What == row.What && progress.ElapsedMs >= 300;
    };
    const Outcome outcome = row.Run(waits);

    EXPECT_EQ(outcome, row.Expected);
    const std::vector<WaitProgress> reports = waits.ReportsOf(row.What);
    ASSERT_GE(reports.size(), 2u);
    for (const WaitProgress& report : reports) {
        EXPECT_EQ(report.Who, kWho);
        EXPECT_EQ(report.LimitMs, row.LimitMs);
        // Every report lies below the bound, so the stop came well before the time limit would
        // have ended the wait.
        EXPECT_LT(report.ElapsedMs, row.LimitMs);
    }
    // Exactly one stop: once stopped, the wait does not go on reporting to be stopped a second
    // time.
    EXPECT_EQ(waits.Stops, 1);
    // Nothing more was waited for in that wait: its end came next.
    const auto stop = std::find(waits.Events.begin(), waits.Events.end(), "stop");
    ASSERT_NE(stop, waits.Events.end());
    ASSERT_NE(stop + 1, waits.Events.end());
    EXPECT_EQ(*(stop + 1), "ended");
}

INSTANTIATE_TEST_SUITE_P(LinkAndDiscovery, Waits, ::testing::ValuesIn(Rows()),
                         [](const auto& info) { return std::string(info.param.Name); });

// A peer that keeps sending lines of a reply without its end, so the link goes on to further reads
// of the same reply.
TEST(TcpReplyWait, AReplyThatTricklesInIsOneWaitThatNamesEachFurtherRead) {
    TricklingPeer peer(40);
    ScriptedWaits waits;
    FakeServices fs;
    CRKM5Tcpio link(fs.pause);
    ASSERT_EQ(link.Open("127.0.0.1", peer.Port()), 0) << link.m_strMessage;
    link.Waits().Attach(&waits, kWho);
    // Stopped as soon as the fourth read reports, so the labels of reads one to four are seen and
    // no later read begins.
    waits.StopWhen = [](const WaitProgress& progress) {
        return progress.What == "reply to TE (read 4 of 100)";
    };
    link.SendCmd("TE");
    std::string reply;
    const Outcome outcome = Thrown<CRKM5TcpIoError>([&] { link.GetResponse(reply); });

    EXPECT_EQ(outcome, (Outcome{-4008, "++ IO-Error -4008 thrown: GetResponse failed with "
                                       "error code 11 (stopped by the operator)"}));
    // Collapses each run of one label into a single entry, since a read reports many times; the
    // list is then the reads in the order they ran.
    std::vector<std::string> reads;
    for (const WaitProgress& report : waits.Reports) {
        if (reads.empty() || reads.back() != report.What) {
            reads.push_back(report.What);
        }
    }
    // The first read is reported under the plain label, each further read with its number out of
    // the 100 allowed.
    EXPECT_EQ(reads, (std::vector<std::string>{"reply to TE", "reply to TE (read 2 of 100)",
                                               "reply to TE (read 3 of 100)",
                                               "reply to TE (read 4 of 100)"}));
    // All reads of the reply are one wait for the operator.
    EXPECT_EQ(waits.Ended, 1);
}

TEST(TcpReplyWait, ASessionWhoseWaitWasStoppedClosesWithoutMakingTheOperatorWaitAgain) {
    SimUnit unit;
    SimTcpServer server(unit);
    ScriptedWaits waits;
    FakeServices fs;
    // Held in a unique_ptr so that reset can destroy it at a chosen point, after the failed reply,
    // as a catcher destroying the link would.
    auto link = std::make_unique<CRKM5Tcpio>(fs.pause);
    ASSERT_EQ(link->Open("127.0.0.1", server.Port()), 0) << link->m_strMessage;
    Silence(unit);
    link->Waits().Attach(&waits, kWho);
    // From here on every wait is stopped at its first report: the reply's, and any the close might
    // start.
    waits.StopEveryWait();
    link->SendCmd("TE");
    std::string reply;
    EXPECT_EQ(Thrown<CRKM5TcpIoError>([&] { link->GetResponse(reply); }).Code, -4008);
    // The catcher destroys the link: "q" still goes out, but nothing is waited for.
    link.reset();

    // The quit reaches the simulated unit within 5 s, even though the closing wait is never
    // reported and no pause is taken.
    EXPECT_TRUE(server.WaitForQuits(1, 5000));
    EXPECT_EQ(waits.Stops, 1);
    EXPECT_TRUE(waits.ReportsOf("closing").empty());
    EXPECT_TRUE(fs.pause.Waits.empty());
}

} // namespace
