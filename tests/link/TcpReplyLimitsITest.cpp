// The limits of one TCP reply: the receive buffer, the number of further reads, each read's
// time and the poll count that bounds a read whatever the clock does.
#include "link/CRKM5TcpIoError.h"
#include "link/CRKM5Tcpio.h"
#include "support/Fakes.h"
#include "support/ScriptedPeer.h"
#include "support/ScriptedWaits.h"
#include "support/TricklingPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Steps = std::vector<ScriptedPeer::Step>;

const std::string kStx = "\x02";
const std::string kEnd = "\x03\r\n>>";

struct Exchange {
    std::string Reply;
    bool Threw = false;
    CRKM5TcpIoError Error;
};

class TcpReply : public ::testing::Test {
protected:
    // Logs in, sends "IF" and reads its reply, which the peer plays as the steps given.
    Exchange Run(const Steps& reply) {
        Steps steps = ScriptedPeer::Login();
        steps.push_back(ScriptedPeer::ExpectLine());
        steps.insert(steps.end(), reply.begin(), reply.end());
        peer = std::make_unique<ScriptedPeer>(steps);
        Exchange result;
        EXPECT_EQ(tcp.Open("127.0.0.1", peer->Port()), 0) << tcp.m_strMessage;
        try {
            tcp.SendCmd("IF");
            tcp.GetResponse(result.Reply);
        } catch (const CRKM5TcpIoError& error) {
            result.Threw = true;
            result.Error = error;
        }
        return result;
    }

    // The link goes first, so that its quit lets the peer end.
    std::unique_ptr<ScriptedPeer> peer;
    RecordingPause pause;
    CRKM5Tcpio tcp{pause};
};

struct EdgeRow {
    const char* Name;
    std::size_t Characters;
    bool Fits;
};

void PrintTo(const EdgeRow& row, std::ostream* os) {
    *os << row.Name;
}

class TcpReplyBuffer : public TcpReply, public ::testing::WithParamInterface<EdgeRow> {};

// STX, the text, ETX, CR LF and ">>" must leave one byte of the 512-byte buffer free.
TEST_P(TcpReplyBuffer, HoldsFiveHundredFiveCharacters) {
    const EdgeRow& row = GetParam();
    const std::string text(row.Characters, 'r');
    const Exchange r = Run({ScriptedPeer::Send(kStx + text + kEnd)});
    if (row.Fits) {
        ASSERT_FALSE(r.Threw) << r.Error.m_strMessage;
        EXPECT_EQ(r.Reply, text);
        return;
    }
    ASSERT_TRUE(r.Threw);
    EXPECT_EQ(r.Error.m_nError, -4008);
    EXPECT_EQ(r.Error.m_strMessage, "++ IO-Error -4008 thrown: GetResponse failed with error "
                                    "code 0");
    EXPECT_TRUE(r.Reply.empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, TcpReplyBuffer,
                         ::testing::Values(EdgeRow{"FiveHundredFiveFit", 505, true},
                                           EdgeRow{"FiveHundredSixAreTooMany", 506, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A reply whose lines come one by one: the reply's first line, then `lines` lines of one dot,
// each in its own segment.
Steps LineByLine(int lines, const std::string& last) {
    Steps steps{ScriptedPeer::NoDelay(), ScriptedPeer::Send(kStx + "0\r\n")};
    for (int i = 0; i < lines; ++i) {
        // Apart far enough that the link reads each line on its own, unless it is held up;
        // then it reads several at once and needs fewer reads, never more.
        steps.push_back(ScriptedPeer::Pause(20));
        steps.push_back(ScriptedPeer::Send(".\r\n"));
    }
    if (!last.empty()) {
        steps.push_back(ScriptedPeer::Pause(20));
        steps.push_back(ScriptedPeer::Send(last));
    }
    return steps;
}

std::string WithoutLineEnds(std::string text) {
    text.erase(
        std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }),
        text.end());
    return text;
}

TEST_F(TcpReply, EndingInTheNinetyNinthFurtherReadIsComplete) {
    const Exchange r = Run(LineByLine(98, "z" + kEnd));
    ASSERT_FALSE(r.Threw) << r.Error.m_strMessage;
    // A read that ends on a line end loses it; lines read together keep theirs.
    EXPECT_EQ(WithoutLineEnds(r.Reply), "0" + std::string(98, '.') + "z");
}

TEST_F(TcpReply, WithoutAnEtxInNinetyNineFurtherReadsFails) {
    // More lines than reads, so that lines read together cannot let the link wait for more.
    const Exchange r = Run(LineByLine(130, ""));
    ASSERT_TRUE(r.Threw);
    EXPECT_EQ(r.Error.m_nError, -4026);
    EXPECT_EQ(r.Error.m_strMessage, "++ IO-Error -4026 thrown: GetResponse failed with error "
                                    "code 0");
    EXPECT_EQ(tcp.IsOpen(), 1) << "the catcher ends the session";
}

struct TimeRow {
    const char* Name;
    Steps Reply;
};

void PrintTo(const TimeRow& row, std::ostream* os) {
    *os << row.Name;
}

class TcpReplyInTime : public TcpReply, public ::testing::WithParamInterface<TimeRow> {};

// The first read and every further read have 3000 ms each. The bytes come 2600 ms into the
// read, far enough inside that a loaded machine does not push them out.
TEST_P(TcpReplyInTime, IsComplete) {
    const Exchange r = Run(GetParam().Reply);
    ASSERT_FALSE(r.Threw) << r.Error.m_strMessage;
    EXPECT_EQ(r.Reply, "if ab");
}

INSTANTIATE_TEST_SUITE_P(Reads, TcpReplyInTime,
                         ::testing::Values(TimeRow{"LateInTheFirstRead",
                                                   {ScriptedPeer::Pause(2600),
                                                    ScriptedPeer::Send(kStx + "if ab" + kEnd)}},
                                           TimeRow{"LateInAFurtherRead",
                                                   {ScriptedPeer::Send(kStx + "if a\r\n"),
                                                    ScriptedPeer::Pause(2600),
                                                    ScriptedPeer::Send("b" + kEnd)}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// With the clock standing still no time limit ever passes: the 1000 polls alone end the read
// of a silent unit's login prompt (polls of 1 ms, so that they are used up in a second).
TEST(TcpPolls, EndAReadWhenTheClockStandsStill) {
    RecordingPause pause;
    ScriptedPeer peer({});
    CRKM5Tcpio tcp(pause);
    const auto stopped = std::chrono::steady_clock::now();
    tcp.SetClock([stopped] { return stopped; });
    tcp.SetPollMs(1);
    EXPECT_EQ(tcp.Open("127.0.0.1", peer.Port()), -4019);
    EXPECT_EQ(tcp.m_strMessage, "++ Error -4002: reading telnet login prompt failed with error "
                                "code " +
                                    std::to_string(EAGAIN));
}

// A unit that sends one more line of its reply now and then, never its end, holds the link no
// longer than the reply's whole time, and the wait it is reports that whole time, not each
// read's own.
TEST(TcpReplyTime, IsBoundedAsAWholeAndReportedAsOne) {
    TricklingPeer peer(50);
    RecordingPause pause;
    ScriptedWaits waits;
    CRKM5Tcpio tcp(pause);
    ASSERT_EQ(tcp.Open("127.0.0.1", peer.Port()), 0) << tcp.m_strMessage;
    tcp.Waits().Attach(&waits, "unit");
    tcp.SetReplyLimitMs(600);
    tcp.SendCmd("TE");
    std::string reply;
    int code = 0;
    std::string message;
    try {
        tcp.GetResponse(reply);
    } catch (const CRKM5TcpIoError& error) {
        code = error.m_nError;
        message = error.m_strMessage;
    }
    EXPECT_EQ(code, -4026);
    EXPECT_EQ(message, "++ IO-Error -4026 thrown: GetResponse failed with error code " +
                           std::to_string(EAGAIN) + " (reply not complete within 0.6 s)");
    // Far fewer lines than the hundred reads would have taken.
    EXPECT_LT(peer.LinesSent(), 30);
    ASSERT_FALSE(waits.Reports.empty());
    int last = 0;
    for (const WaitProgress& report : waits.Reports) {
        EXPECT_GE(report.ElapsedMs, last) << report.What;
        EXPECT_LE(report.LimitMs, 600) << report.What;
        last = report.ElapsedMs;
    }
    // Each read waits about 50 ms; the wait reports the reply's time across them.
    EXPECT_GE(last, 300);
    EXPECT_EQ(waits.Ended, 1);
}

} // namespace
