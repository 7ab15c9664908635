// A logged-in session whose unit has gone (closed, reset) or stopped reading by the time the
// link sends a command or the quit.
#include "link/CRKM5TcpIoError.h"
#include "link/CRKM5Tcpio.h"
#include "support/Fakes.h"
#include "support/ScriptedPeer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Steps = std::vector<ScriptedPeer::Step>;

Steps LoginThen(ScriptedPeer::Step last) {
    Steps steps = ScriptedPeer::Login();
    steps.push_back(last);
    return steps;
}

struct GoneRow {
    const char* Name;
    ScriptedPeer::Step End; // how the unit leaves after the greeting
    int Code;               // what Close returns
    std::string Message;
};

void PrintTo(const GoneRow& row, std::ostream* os) {
    *os << row.Name;
}

// A session logged in to a peer that leaves as `end` says once the greeting is out.
class TcpSessionOf : public ::testing::Test {
protected:
    void LogIn(ScriptedPeer::Step end) {
        peer = std::make_unique<ScriptedPeer>(LoginThen(end));
        ASSERT_EQ(tcp.Open("127.0.0.1", peer->Port()), 0) << tcp.m_strMessage;
    }

    // The link goes first, so that its quit lets the peer end.
    std::unique_ptr<ScriptedPeer> peer;
    RecordingPause pause;
    CRKM5Tcpio tcp{pause};
};

class TcpQuitAfterThePeerWent : public TcpSessionOf,
                                public ::testing::WithParamInterface<GoneRow> {};

// The unit is gone before the "q" goes out; whatever step fails, the link is closed afterwards
// and does not wait its 300 ms.
TEST_P(TcpQuitAfterThePeerWent, FailsTheStepThatMeetsIt) {
    const GoneRow& row = GetParam();
    LogIn(row.End);
    peer->Join();
    EXPECT_EQ(tcp.Close(), row.Code);
    EXPECT_EQ(tcp.m_strMessage, row.Message);
    EXPECT_EQ(tcp.IsOpen(), 0);
    EXPECT_TRUE(pause.Waits.empty());
    EXPECT_EQ(tcp.Close(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, TcpQuitAfterThePeerWent,
    ::testing::Values(
        GoneRow{"ResetQuitCannotBeSent", ScriptedPeer::Reset(), -4009,
                "++ Error -4005: failed to end telnet session for (q for quit), error code " +
                    std::to_string(ECONNRESET)},
        // The quit still leaves after an orderly close, but the unit's answer to it, a
        // reset, ends the connection before its sending side can be shut down.
        GoneRow{"ClosedShutdownFails", ScriptedPeer::Close(), -4011,
                "++ Error -1: failed to shutdown socket, error code " + std::to_string(ENOTCONN)}),
    [](const auto& info) { return std::string(info.param.Name); });

using TcpCommandAfterThePeerWent = TcpSessionOf;

std::optional<CRKM5TcpIoError> SendThrown(CRKM5Tcpio& tcp, const std::string& command) {
    try {
        tcp.SendCmd(command);
    } catch (const CRKM5TcpIoError& error) {
        return error;
    }
    return std::nullopt;
}

TEST_F(TcpCommandAfterThePeerWent, AResetFailsTheSendAndClosesTheLink) {
    LogIn(ScriptedPeer::Reset());
    peer->Join();
    const std::optional<CRKM5TcpIoError> error = SendThrown(tcp, "VR");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->m_nError, -4005);
    // The read for stale bytes before the send takes the reset's error; the send then meets a
    // connection that is already gone.
    EXPECT_EQ(error->m_nSysError, EPIPE);
    EXPECT_EQ(error->m_strMessage, "++ IO-Error -4005 thrown: SendCmd failed with WSA error code " +
                                       std::to_string(EPIPE) + " (" + std::strerror(EPIPE) + ")");
    EXPECT_EQ(tcp.m_strMessage, error->m_strMessage);
    EXPECT_EQ(tcp.IsOpen(), 0);
    EXPECT_EQ(tcp.Close(), 0);
    EXPECT_TRUE(pause.Waits.empty());
}

// A unit that takes no more bytes (hung, or its input full) lets the socket's buffers fill;
// the command that no longer fits fails once its 2 s are up, and the link is closed.
TEST_F(TcpCommandAfterThePeerWent, AUnitThatStopsReadingFailsTheSendThatNoLongerFits) {
    LogIn(ScriptedPeer::Hold());
    const std::string command(507, 'x');
    std::optional<CRKM5TcpIoError> error;
    // The buffers hold some megabytes; the bound only keeps a broken link from looping on.
    for (int sent = 0; sent < 200000 && !error; ++sent) {
        error = SendThrown(tcp, command);
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->m_nError, -4010);
    EXPECT_EQ(error->m_strMessage, "++ IO-Error -4010 thrown: SendCmd failed with WSA error code " +
                                       std::to_string(EAGAIN) + " (not sent within 2.0 s)");
    EXPECT_EQ(tcp.IsOpen(), 0);
    EXPECT_EQ(tcp.Close(), 0);
    peer->Release();
}

TEST_F(TcpCommandAfterThePeerWent, AnOrderlyCloseLetsTheCommandGoAndFailsItsReply) {
    LogIn(ScriptedPeer::Close());
    peer->Join();
    ASSERT_FALSE(SendThrown(tcp, "VR"));
    std::string reply;
    try {
        tcp.GetResponse(reply);
        FAIL() << "a reply from a closed connection";
    } catch (const CRKM5TcpIoError& error) {
        EXPECT_EQ(error.m_nError, -4008);
        EXPECT_EQ(error.m_strMessage, "++ IO-Error -4008 thrown: GetResponse failed with error "
                                      "code 0");
    }
}

} // namespace
