// How a telnet login that goes wrong after the login prompt ends: each step's code and text.
#include "link/CRKM5Tcpio.h"
#include "support/Fakes.h"
#include "support/ScriptedPeer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Steps = std::vector<ScriptedPeer::Step>;
using Lines = std::vector<std::string>;

const std::string kPrompt = "Login as 'u' password 'p': ";

std::string NamesPrompt(const std::string& user, const std::string& password) {
    return "Login as '" + user + "' password '" + password + "': ";
}

struct LoginRow {
    const char* Name;
    Steps Script; // what the unit does from the first byte on
    int Code;     // what Open returns
    std::string Message;
    Lines Received; // the lines the unit got before the link gave up
};

// Failure messages name the row.
void PrintTo(const LoginRow& row, std::ostream* os) {
    *os << row.Name;
}

class TcpLoginFails : public ::testing::TestWithParam<LoginRow> {
protected:
    RecordingPause pause;
};

TEST_P(TcpLoginFails, WithTheCodeAndTextOfTheFailedStep) {
    const LoginRow& row = GetParam();
    ScriptedPeer peer(row.Script);
    CRKM5Tcpio tcp(pause);
    EXPECT_EQ(tcp.Open("127.0.0.1", peer.Port()), row.Code);
    EXPECT_EQ(tcp.m_strMessage, row.Message);
    EXPECT_EQ(tcp.IsOpen(), 0);
    // Nothing of the session is left: closing sends no "q" and does not wait.
    EXPECT_EQ(tcp.Close(), 0);
    EXPECT_TRUE(pause.Waits.empty());
    peer.Join();
    EXPECT_EQ(peer.Lines(), row.Received);
}

const std::string kName29(29, 'n');
const std::string kName30(30, 'n');

INSTANTIATE_TEST_SUITE_P(
    Steps, TcpLoginFails,
    ::testing::Values(
        // The unit takes the user name and then says nothing more: after the 5 s of the
        // password prompt's read the login gives up; the last receive found nothing waiting.
        LoginRow{"PasswordPromptNeverComes",
                 {ScriptedPeer::Send(kPrompt), ScriptedPeer::ExpectLine()},
                 -4020,
                 "++ Error -4002: reading telnet password prompt, failed with error code " +
                     std::to_string(EAGAIN),
                 {"u"}},
        LoginRow{"ClosedAfterTheUserName",
                 {ScriptedPeer::Send(kPrompt), ScriptedPeer::ExpectLine(), ScriptedPeer::Close()},
                 -4020,
                 "++ Error -4025: reading telnet password prompt, failed with error code 0",
                 {"u"}},
        // The greeting's read fails with the wording of the password prompt's.
        LoginRow{"ClosedAfterThePassword",
                 {ScriptedPeer::Send(kPrompt), ScriptedPeer::ExpectLine(),
                  ScriptedPeer::Send("Password: "), ScriptedPeer::ExpectLine(),
                  ScriptedPeer::Close()},
                 -4021,
                 "++ Error -4025: reading telnet password prompt, failed with error code 0",
                 {"u", "p"}},
        LoginRow{"ResetAfterThePassword",
                 {ScriptedPeer::Send(kPrompt), ScriptedPeer::ExpectLine(),
                  ScriptedPeer::Send("Password: "), ScriptedPeer::ExpectLine(),
                  ScriptedPeer::Reset()},
                 -4021,
                 "++ Error -4001: reading telnet password prompt, failed with error code " +
                     std::to_string(ECONNRESET),
                 {"u", "p"}},
        // A name of 30 characters leaves no room for its CR LF in the 32-byte send: it is
        // refused before anything goes out.
        LoginRow{"UserNameOfThirtyCharacters",
                 {ScriptedPeer::Send(NamesPrompt(kName30, "p"))},
                 -4022,
                 "++ Error -4006: sending user name for telnet login, failed with error code 0",
                 {}},
        LoginRow{"UserNameCutToThirtyCharacters",
                 {ScriptedPeer::Send(NamesPrompt(std::string(40, 'n'), "p"))},
                 -4022,
                 "++ Error -4006: sending user name for telnet login, failed with error code 0",
                 {}},
        LoginRow{"PasswordOfThirtyCharacters",
                 {ScriptedPeer::Send(NamesPrompt("u", kName30)), ScriptedPeer::ExpectLine(),
                  ScriptedPeer::Send("Password: ")},
                 -4023,
                 "++ Error -4006: sending password for telnet login, failed with error code 0",
                 {"u"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(TcpLoginNames, OfTwentyNineCharactersStillGoOut) {
    RecordingPause pause;
    ScriptedPeer peer({ScriptedPeer::Send(NamesPrompt(kName29, kName29)),
                       ScriptedPeer::ExpectLine(), ScriptedPeer::Send("Password: "),
                       ScriptedPeer::ExpectLine(), ScriptedPeer::Send("\r\nWelcome\r\n>>")});
    CRKM5Tcpio tcp(pause);
    ASSERT_EQ(tcp.Open("127.0.0.1", peer.Port()), 0) << tcp.m_strMessage;
    EXPECT_EQ(tcp.Close(), 0);
    peer.Join();
    EXPECT_EQ(peer.Lines(), (Lines{kName29, kName29, "q"}));
}

// A reset must reach the link before it has read the prompt in front of it for the following
// send to fail; the kernel lets the link read the prompt first now and then, and then the
// reset is met by the next read instead. Such runs are repeated: the send's failure must
// show up, and every other run must end in the read's failure.
struct ResetRow {
    const char* Name;
    Steps Script;
    int Code;
    std::string Message;
    int LateCode; // the failed read of a run in which the reset came too late
};

void PrintTo(const ResetRow& row, std::ostream* os) {
    *os << row.Name;
}

class TcpLoginReset : public ::testing::TestWithParam<ResetRow> {};

TEST_P(TcpLoginReset, FailsTheSendBehindThePrompt) {
    const ResetRow& row = GetParam();
    const std::string late = "++ Error -4001: ";
    bool seen = false;
    for (int run = 0; run < 20 && !seen; ++run) {
        RecordingPause pause;
        ScriptedPeer peer(row.Script);
        CRKM5Tcpio tcp(pause);
        const int code = tcp.Open("127.0.0.1", peer.Port());
        EXPECT_EQ(tcp.IsOpen(), 0);
        if (code == row.Code) {
            EXPECT_EQ(tcp.m_strMessage, row.Message);
            seen = true;
        } else if (code != -4018) { // the reset can even overtake the connect
            EXPECT_EQ(code, row.LateCode);
            EXPECT_EQ(tcp.m_strMessage.rfind(late, 0), 0u) << tcp.m_strMessage;
        }
    }
    EXPECT_TRUE(seen) << "the send never met the reset";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, TcpLoginReset,
    ::testing::Values(
        ResetRow{"ResetBehindTheLoginPrompt",
                 {ScriptedPeer::Send(kPrompt), ScriptedPeer::Reset()},
                 -4022,
                 "++ Error -4005: sending user name for telnet login, failed with error code " +
                     std::to_string(ECONNRESET),
                 -4020},
        ResetRow{"ResetBehindThePasswordPrompt",
                 {ScriptedPeer::Send(kPrompt), ScriptedPeer::ExpectLine(),
                  ScriptedPeer::Send("Password: "), ScriptedPeer::Reset()},
                 -4023,
                 "++ Error -4005: sending password for telnet login, failed with error code " +
                     std::to_string(ECONNRESET),
                 -4021}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
