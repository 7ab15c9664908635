/*
 * Drives CRKM5Tcpio, a TCP link with a telnet-style login, against ScriptedPeer, a loopback server
 * that plays a list of steps: send text, wait for a line, pause, or close. Open connects and logs
 * in by answering the prompt. SendCmd frames a command, GetResponse gathers the framed reply and
 * throws CRKM5TcpIoError on failure, and Close sends the quit line q. Each link is given a
 * RecordingPause, whose Waits lists the waits the link requested. After Join, peer.Lines() returns
 * each line the link sent, in order.
 */
#include "link/CRKM5TcpIoError.h"
#include "link/CRKM5Tcpio.h"
#include "support/Fakes.h"
#include "support/ScriptedPeer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Steps = std::vector<ScriptedPeer::Step>;

namespace {

// Prepends the peer's standard login steps, so each script picks up just after a successful login.
Steps LoginThen(Steps more) {
    Steps steps = ScriptedPeer::Login();
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

// Runs one command on a freshly opened link and returns the error GetResponse threw, if any.
struct ExchangeResult {
    int SendResult = 0;
    std::string Reply;
    bool Threw = false;
    // Holds a copy of the thrown error only when Threw is set; otherwise it stays
    // default-constructed.
    CRKM5TcpIoError Error;
};

// A failed Open is only an EXPECT, so the exchange still runs on an unopened link. SendCmd's
// return value is kept, while thrown errors are caught.
ExchangeResult ExchangeWith(ScriptedPeer& peer, CRKM5Tcpio& tcp, const std::string& command) {
    ExchangeResult r;
    EXPECT_EQ(tcp.Open("127.0.0.1", peer.Port()), 0) << tcp.m_strMessage;
    try {
        r.SendResult = tcp.SendCmd(command);
        tcp.GetResponse(r.Reply);
    } catch (const CRKM5TcpIoError& e) {
        r.Threw = true;
        r.Error = e;
    }
    return r;
}

} // namespace

class TcpLink : public ::testing::Test {
protected:
    // One RecordingPause per test, passed to each link the test builds, so Waits collects every
    // wait those links requested.
    RecordingPause pause;
};

TEST_F(TcpLink, NewLinkIsClosedAndClosingItDoesNothing) {
    CRKM5Tcpio tcp(pause);
    EXPECT_EQ(tcp.IsOpen(), 0);
    EXPECT_EQ(tcp.Close(), 0);
    // A never-opened link requests no wait, even on Close.
    EXPECT_TRUE(pause.Waits.empty());
}

TEST_F(TcpLink, LogsInWithTheNamesInApostrophesAndExchangesACommand) {
    ScriptedPeer peer(
        LoginThen({ScriptedPeer::ExpectLine(), ScriptedPeer::Send("\x02vr 5,1\x03\r\n>>")}));
    CRKM5Tcpio tcp(pause);
    const ExchangeResult r = ExchangeWith(peer, tcp, "VR");
    ASSERT_FALSE(r.Threw) << r.Error.m_strMessage;
    EXPECT_EQ(r.Reply, "vr 5,1");
    EXPECT_EQ(tcp.m_strMessage, ">> RKM5 Response complete 4, last IO error 0");
    EXPECT_EQ(tcp.IsOpen(), 1);

    EXPECT_EQ(tcp.Close(), 0);
    EXPECT_EQ(tcp.IsOpen(), 0);
    // The whole session, open through close, requested exactly one wait, of 300.
    EXPECT_EQ(pause.Waits, std::vector<int>{300});
    peer.Join();
    // The link sent the two names quoted in the login prompt, then the framed command with no line
    // end around it, then q.
    EXPECT_EQ(peer.Lines(), (std::vector<std::string>{"u", "p", "\x02VR\x03", "q"}));
}

TEST_F(TcpLink, APromptNamingOneUserLogsInWithTheFixedPair) {
    // The prompt quotes only one name, and the link answers with a fixed user and password instead
    // of names taken from the prompt.
    ScriptedPeer peer({ScriptedPeer::Send("RKM5 telnet\r\nlogin as 'service': "),
                       ScriptedPeer::ExpectLine(), ScriptedPeer::Send("password: "),
                       ScriptedPeer::ExpectLine(), ScriptedPeer::Send("\r\nok\r\n>>")});
    CRKM5Tcpio tcp(pause);
    ASSERT_EQ(tcp.Open("127.0.0.1", peer.Port()), 0) << tcp.m_strMessage;
    EXPECT_EQ(tcp.m_strMessage, ">> Sucessfully logged in on RKM5 telent session");
    tcp.Close();
    peer.Join();
    const std::vector<std::string> lines = peer.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "admin");
    EXPECT_EQ(lines[1], "plovermast");
}

TEST_F(TcpLink, AGreetingThatNeverComesIsNoError) {
    // The peer says nothing after the password, yet Open returns 0 and the link stays open.
    ScriptedPeer peer({ScriptedPeer::Send("Login as 'u' password 'p': "),
                       ScriptedPeer::ExpectLine(), ScriptedPeer::Send("Password: "),
                       ScriptedPeer::ExpectLine()});
    CRKM5Tcpio tcp(pause);
    EXPECT_EQ(tcp.Open("127.0.0.1", peer.Port()), 0) << tcp.m_strMessage;
    EXPECT_EQ(tcp.IsOpen(), 1);
}

struct PromptCase {
    const char* Name;
    const char* Prompt;
};

class TcpLoginRefused : public TcpLink, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(TcpLoginRefused, FailsWithTheEmptyPromptMessage) {
    // Each row's prompt is the peer's only output, and none yields a pair to log in with. Open
    // fails with -4019, the link ends closed, and Close then returns 0.
    ScriptedPeer peer({ScriptedPeer::Send(GetParam().Prompt)});
    CRKM5Tcpio tcp(pause);
    EXPECT_EQ(tcp.Open("127.0.0.1", peer.Port()), -4019);
    EXPECT_EQ(tcp.m_strMessage, "++ Error 0: Username/Passwrd too long, telnet login failed");
    EXPECT_EQ(tcp.IsOpen(), 0);
    EXPECT_EQ(tcp.Close(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, TcpLoginRefused,
    ::testing::Values(PromptCase{"EmptyPrompt", ": "}, PromptCase{"NoApostrophes", "login: "},
                      PromptCase{"OnlyApostrophes", "'''\r\n"},
                      PromptCase{"UserWithoutPassword", "user 'u' password: x\r\n"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TcpLink, ARefusedConnectionFailsWithTheConnectMessage) {
    // UnusedLoopbackPort gives a port that nothing listens on, so the connect is refused.
    const std::uint16_t port = UnusedLoopbackPort();
    CRKM5Tcpio tcp(pause);
    EXPECT_EQ(tcp.Open("127.0.0.1", port), -4018);
    EXPECT_EQ(tcp.m_strMessage, "++ Could not connect to RKM on 127.0.0.1, error code 111");
    EXPECT_EQ(tcp.IsOpen(), 0);
}

TEST_F(TcpLink, AnEmptyOrUnresolvableAddressFailsLikeARefusedConnection) {
    // An empty name, an unresolvable .invalid host and an out-of-range dotted address all fail
    // with -4018. Only the message prefix is checked, since the error code varies.
    for (const char* address : {"", "no-such-unit.invalid", "256.1.2.3"}) {
        CRKM5Tcpio tcp(pause);
        EXPECT_EQ(tcp.Open(address, 23), -4018) << address;
        EXPECT_EQ(tcp.m_strMessage.rfind("++ Could not connect to RKM on " + std::string(address) +
                                             ", error code ",
                                         0),
                  0u)
            << tcp.m_strMessage;
    }
}

TEST_F(TcpLink, AnAddressTooLongForTheFieldIsRefusedWithoutOverflow) {
    const std::string address(300, '1');
    CRKM5Tcpio tcp(pause);
    // A 300-character address fails with -4018, and m_szAddress stays a terminated string shorter
    // than its buffer.
    EXPECT_EQ(tcp.Open(address, 23), -4018);
    EXPECT_LT(std::string(tcp.m_szAddress).size(), sizeof tcp.m_szAddress);
}

TEST_F(TcpLink, AHostNameIsResolvedBeforeConnecting) {
    ScriptedPeer peer(ScriptedPeer::Login());
    CRKM5Tcpio tcp(pause);
    // localhost goes through name lookup and reaches the same loopback peer.
    EXPECT_EQ(tcp.Open("localhost", peer.Port()), 0) << tcp.m_strMessage;
}

TEST_F(TcpLink, ASilentDeviceTimesOutTheLoginPrompt) {
    // The peer sends no prompt before the long pause, so Open fails with -4019, and its message
    // starts with the -4002 prompt-read failure.
    ScriptedPeer peer({ScriptedPeer::Pause(6000)});
    CRKM5Tcpio tcp(pause);
    EXPECT_EQ(tcp.Open("127.0.0.1", peer.Port()), -4019);
    EXPECT_EQ(tcp.m_strMessage.rfind("++ Error -4002: reading telnet login prompt failed", 0), 0u)
        << tcp.m_strMessage;
}

// What one reply on the wire, in the segments given, gives the caller of GetResponse.
struct ReplyCase {
    const char* Name;
    std::vector<std::string> Segments;
    const char* Reply; // expected reply text, or nullptr when GetResponse throws
    int Code;          // the thrown code
};

class TcpReplies : public TcpLink, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(TcpReplies, AreAssembledOrRefused) {
    // After login the peer waits for the command line, then writes each segment with a pause of 30
    // after it, so segments can arrive as separate reads.
    Steps more{ScriptedPeer::ExpectLine()};
    for (const std::string& segment : GetParam().Segments) {
        more.push_back(ScriptedPeer::Send(segment));
        more.push_back(ScriptedPeer::Pause(30));
    }
    ScriptedPeer peer(LoginThen(more));
    CRKM5Tcpio tcp(pause);
    const ExchangeResult r = ExchangeWith(peer, tcp, "IF");
    if (GetParam().Reply != nullptr) {
        ASSERT_FALSE(r.Threw) << r.Error.m_strMessage;
        EXPECT_EQ(r.Reply, GetParam().Reply);
    } else {
        ASSERT_TRUE(r.Threw);
        EXPECT_EQ(r.Error.m_nError, GetParam().Code);
        // The thrown message embeds the code and m_nSysError, and the link keeps the same text in
        // m_strMessage.
        EXPECT_EQ(r.Error.m_strMessage, "++ IO-Error " + std::to_string(GetParam().Code) +
                                            " thrown: GetResponse failed with error code " +
                                            std::to_string(r.Error.m_nSysError));
        EXPECT_EQ(r.Error.m_strMessage, tcp.m_strMessage);
        EXPECT_TRUE(r.Reply.empty());
        // A failed reply leaves the session to the catcher, which destroys the link.
        EXPECT_EQ(tcp.IsOpen(), 1);
    }
}

// A trailing >>, ": " or line end after the end byte is cut. A line end that closes one read is
// cut, so line1 and line2 join, while one inside a single read stays. A byte above 127 is taken as
// Windows-1252 and returned as UTF-8. A missing start byte gives -4012, and a body over the limit
// gives -4008.
INSTANTIATE_TEST_SUITE_P(
    Wire, TcpReplies,
    ::testing::Values(
        ReplyCase{"WithLineEndAndPrompt", {"\x02if a,b,1234\x03\r\n>>"}, "if a,b,1234", 0},
        ReplyCase{"PromptWithoutLineEndLosesTwoBytes", {"\x02if x\x03>>"}, "if x", 0},
        ReplyCase{"ColonBlankIsCut", {"\x02if x\x03: "}, "if x", 0},
        ReplyCase{"LineEndOnly", {"\x02if x\x03\r\n"}, "if x", 0},
        ReplyCase{"EmptyReply", {"\x02\x03\r\n>>"}, "", 0},
        ReplyCase{"EtxInSecondSegment", {"\x02if a,", "b\x03\r\n>>"}, "if a,b", 0},
        ReplyCase{
            "LineEndCutByAnEarlierRead", {"\x02line1\r\n", "line2\x03\r\n>>"}, "line1line2", 0},
        ReplyCase{"LineBreakInsideOneRead", {"\x02line1\r\nline2\x03\r\n>>"}, "line1\r\nline2", 0},
        ReplyCase{"CharactersOutsideAsciiAreWindows1252",
                  {"\x02if 25\xB0\x03\r\n>>"},
                  "if 25\xC2\xB0",
                  0},
        ReplyCase{"NoStx", {"if x\x03\r\n>>"}, nullptr, -4012},
        ReplyCase{"PromptAloneIsNoStx", {">>"}, nullptr, -4012},
        ReplyCase{
            "OversizedReply", {"\x02" + std::string(600, 'x') + "\x03\r\n>>"}, nullptr, -4008}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TcpLink, AReplyThatNeverEndsTimesOut) {
    // The frame never ends and the peer then pauses, so GetResponse throws -4008, the same code as
    // an oversized reply.
    ScriptedPeer peer(LoginThen({ScriptedPeer::ExpectLine(), ScriptedPeer::Send("\x02if x\r\n"),
                                 ScriptedPeer::Pause(4000)}));
    CRKM5Tcpio tcp(pause);
    const ExchangeResult r = ExchangeWith(peer, tcp, "IF");
    ASSERT_TRUE(r.Threw);
    EXPECT_EQ(r.Error.m_nError, -4008);
}

TEST_F(TcpLink, TheSessionEndingMidReplyEndsTheExchange) {
    // The peer closes after a partial frame, and the same -4008 results.
    ScriptedPeer peer(LoginThen(
        {ScriptedPeer::ExpectLine(), ScriptedPeer::Send("\x02if x"), ScriptedPeer::Close()}));
    CRKM5Tcpio tcp(pause);
    const ExchangeResult r = ExchangeWith(peer, tcp, "IF");
    ASSERT_TRUE(r.Threw);
    EXPECT_EQ(r.Error.m_nError, -4008);
}

TEST_F(TcpLink, ACommandTooLongForTheFrameIsRefusedUnsentAndTheSessionStays) {
    // 507 characters is CommandLimit, and a command of that length goes out. 508, 511 and 600
    // return -4006 without throwing, send nothing, and leave the session usable for VR.
    const std::string longest(507, 'A');
    ScriptedPeer peer(
        LoginThen({ScriptedPeer::ExpectLine(), ScriptedPeer::Send("\x02if\x03\r\n>>"),
                   ScriptedPeer::ExpectLine(), ScriptedPeer::Send("\x02vr 5,1\x03\r\n>>")}));
    CRKM5Tcpio tcp(pause);
    ASSERT_EQ(tcp.Open("127.0.0.1", peer.Port()), 0);
    EXPECT_EQ(tcp.CommandLimit(), longest.size());
    std::string reply;
    ASSERT_EQ(tcp.SendCmd(longest), 0);
    tcp.GetResponse(reply);
    EXPECT_EQ(reply, "if");
    for (const size_t length : {508, 511, 600}) {
        EXPECT_EQ(tcp.SendCmd(std::string(length, 'A')), -4006) << length;
        EXPECT_EQ(tcp.m_strMessage, "++ Error -4006: Command of " + std::to_string(length) +
                                        " characters not sent, at most 507 fit");
        EXPECT_EQ(tcp.IsOpen(), 1);
    }
    ASSERT_EQ(tcp.SendCmd("VR"), 0);
    tcp.GetResponse(reply);
    EXPECT_EQ(reply, "vr 5,1");
    EXPECT_EQ(tcp.Close(), 0);
    peer.Join();
    // Between login and quit the peer saw only the 507-character frame and VR; none of the refused
    // commands reached it.
    EXPECT_EQ(peer.Lines(),
              (std::vector<std::string>{"u", "p", "\x02" + longest + "\x03", "\x02VR\x03", "q"}));
}

TEST_F(TcpLink, SendingOnAClosedLinkReturnsWithoutThrowing) {
    CRKM5Tcpio tcp(pause);
    // A closed link returns -4007 and leaves m_strMessage empty, where the serial link throws
    // -1008.
    EXPECT_EQ(tcp.SendCmd("VR"), -4007);
    EXPECT_TRUE(tcp.m_strMessage.empty());
}

TEST_F(TcpLink, ADeviceThatHangsUpOnQuitMakesCloseFail) {
    // The peer hangs up on q instead of answering it. Close returns -4027 with a -4025 message,
    // the link still ends closed, and a second Close returns 0.
    ScriptedPeer peer(ScriptedPeer::Login(), /*answerQuit=*/false);
    CRKM5Tcpio tcp(pause);
    ASSERT_EQ(tcp.Open("127.0.0.1", peer.Port()), 0);
    EXPECT_EQ(tcp.Close(), -4027);
    EXPECT_EQ(tcp.m_strMessage, "++ Error -4025: emptying recv queue, error code 0");
    EXPECT_EQ(tcp.IsOpen(), 0);
    EXPECT_EQ(tcp.Close(), 0);
}

TEST_F(TcpLink, DestroyingAnOpenLinkEndsTheSession) {
    ScriptedPeer peer(ScriptedPeer::Login());
    {
        // Leaving this scope destroys the open link, which sends q; the peer's last line shows it.
        CRKM5Tcpio tcp(pause);
        ASSERT_EQ(tcp.Open("127.0.0.1", peer.Port()), 0);
    }
    peer.Join();
    EXPECT_EQ(peer.Lines().back(), "q");
}
