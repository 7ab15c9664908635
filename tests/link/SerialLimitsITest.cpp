// The serial link's time for a reply, and a port that refuses to close.
#include "SimSerialPort.h"
#include "SimUnit.h"
#include "link/CRKM5Rs232IoError.h"
#include "link/CRKM5Serio.h"
#include "link/Frames.h"
#include "platform/FormatSystemError.h"
#include "support/PtyPair.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

namespace {

struct TimeRow {
    const char* Name;
    int ReplyDelayMs;
    int SplitDelayMs; // 0: the reply goes out in one piece
};

void PrintTo(const TimeRow& row, std::ostream* os) {
    *os << row.Name;
}

class SerialReplyInTime : public ::testing::TestWithParam<TimeRow> {};

// A reply has 50 idle polls of 100 ms after a first wait of 100 ms, about 5.1 s of silence in
// all, however it is spread over the reply. The rows stay half a second inside, as a loaded
// machine only stretches the polls and so the time they allow.
TEST_P(SerialReplyInTime, IsComplete) {
    const TimeRow& row = GetParam();
    SimUnit unit;
    SimSerialPort port(unit);
    SimFaults faults;
    faults.ReplyDelayMs = row.ReplyDelayMs;
    faults.SplitReply = row.SplitDelayMs > 0;
    faults.SplitDelayMs = row.SplitDelayMs;
    unit.SetFaults(faults);
    CRKM5Serio link;
    ASSERT_EQ(link.Open(port.SlavePath(), 115200), 0) << link.m_strMessage;
    std::string reply;
    try {
        link.SendCmd("IF");
        link.GetResponse(reply);
    } catch (const CRKM5Rs232IoError& error) {
        FAIL() << error.m_strMessage;
    }
    SimUnit twin;
    EXPECT_EQ(reply, twin.Respond("IF"));
}

INSTANTIATE_TEST_SUITE_P(Rows, SerialReplyInTime,
                         ::testing::Values(TimeRow{"StartingLate", 4600, 0},
                                           TimeRow{"InPiecesWithLongPausesBetween", 0, 2200}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct PieceRow {
    const char* Name;
    int IdlePolls;     // the reply's budget of idle polls of 100 ms
    std::string Reply; // the frame the unit sends, STX to ETX
    size_t PieceBytes; // sent in pieces of this many bytes
    int GapMs;         // with this long between two pieces
    size_t PauseAfter; // and, behind this many bytes, one pause instead of the gap
    int PauseMs;
    bool Complete; // the reply is taken; otherwise it fails with what came before
};

void PrintTo(const PieceRow& row, std::ostream* os) {
    *os << row.Name;
}

std::string TextOf(size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += static_cast<char>('a' + i % 26);
    }
    return text;
}

class SerialReplyInPieces : public ::testing::TestWithParam<PieceRow> {};

// Only a whole poll interval without a byte uses up an idle poll, however many pieces the
// reply comes in; the budget is the silence it allows.
TEST_P(SerialReplyInPieces, IsReadUntilItsEndOrItsSilenceBudget) {
    const PieceRow& row = GetParam();
    PtyPair pty;
    CRKM5Serio link;
    ASSERT_EQ(link.Open(pty.SlavePath(), 115200), 0) << link.m_strMessage;
    link.SetIdlePolls(row.IdlePolls);
    link.SendCmd("IF");
    ASSERT_EQ(pty.ReadFrame(), kStx + std::string("IF") + kEtx);
    std::thread unit([&] {
        for (size_t sent = 0; sent < row.Reply.size();) {
            const size_t n = std::min(row.PieceBytes, row.Reply.size() - sent);
            pty.Write(row.Reply.substr(sent, n));
            sent += n;
            const int ms = sent == row.PauseAfter ? row.PauseMs : row.GapMs;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
    });
    std::string reply;
    std::optional<CRKM5Rs232IoError> error;
    try {
        link.GetResponse(reply);
    } catch (const CRKM5Rs232IoError& e) {
        error = e;
    }
    unit.join();
    const std::string text = row.Reply.substr(1, row.Reply.size() - 2);
    if (row.Complete) {
        ASSERT_FALSE(error) << error->m_strMessage;
        EXPECT_EQ(reply, text);
    } else {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->m_nError, -1014);
        EXPECT_EQ(reply, text.substr(0, row.PauseAfter - 1));
    }
}

const std::string kLongReply = kStx + TextOf(80) + kEtx;
const std::string kShortReply = kStx + TextOf(30) + kEtx;

INSTANTIATE_TEST_SUITE_P(
    Rows, SerialReplyInPieces,
    ::testing::Values(
        PieceRow{"ByteByByteEvery5Ms", 50, kLongReply, 1, 5, 0, 0, true},
        PieceRow{"ByteByByteEvery20Ms", 50, kLongReply, 1, 20, 0, 0, true},
        // More bytes than idle polls, each 90 ms apart: never a whole poll without one.
        PieceRow{"ByteByByteEvery90Ms", 10, kShortReply, 1, 90, 0, 0, true},
        PieceRow{"TwoBytePieces", 10, kShortReply, 2, 20, 0, 0, true},
        // A budget of ten polls allows a second of silence: a pause of 0.8 s is taken, one of
        // 1.3 s is not, wherever it falls in the reply.
        PieceRow{"PauseInsideTheBudget", 10, kShortReply, 4, 5, 12, 800, true},
        PieceRow{"PauseBeyondTheBudget", 10, kShortReply, 4, 5, 12, 1300, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// A unit that keeps sending without ever ending its reply holds the link no longer than the
// reply's whole time.
TEST(SerialReplyTime, IsBoundedAsAWhole) {
    PtyPair pty;
    CRKM5Serio link;
    ASSERT_EQ(link.Open(pty.SlavePath(), 115200), 0) << link.m_strMessage;
    link.SetReplyLimitMs(500);
    link.SendCmd("IF");
    ASSERT_EQ(pty.ReadFrame(), kStx + std::string("IF") + kEtx);
    std::atomic<bool> done{false};
    std::thread unit([&] {
        pty.Write(std::string(1, kStx));
        // At most 511 bytes, which alone would end the reply after ten seconds.
        for (int i = 0; i < 500 && !done; ++i) {
            pty.Write("x");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::string reply;
    int code = 0;
    try {
        link.GetResponse(reply);
    } catch (const CRKM5Rs232IoError& error) {
        code = error.m_nError;
    }
    done = true;
    unit.join();
    EXPECT_EQ(code, -1014);
    EXPECT_GT(reply.size(), 5u);
    EXPECT_LT(reply.size(), 100u);
    EXPECT_EQ(reply, std::string(reply.size(), 'x'));
}

// Closes the descriptor, as Linux does even when close reports an error, and reports EIO.
int FailingClose(int fd, int& calls) {
    ++calls;
    ::close(fd);
    errno = EIO;
    return -1;
}

TEST(SerialClose, ThatTheSystemRefusesIsReportedOnce) {
    SimUnit unit;
    SimSerialPort port(unit);
    CRKM5Serio link;
    ASSERT_EQ(link.Open(port.SlavePath(), 115200), 0) << link.m_strMessage;
    int calls = 0;
    link.SetPortCloser([&calls](int fd) { return FailingClose(fd, calls); });

    EXPECT_EQ(link.Close(), -1005);
    EXPECT_EQ(link.m_nError, -1005);
    EXPECT_EQ(link.m_nSysError, EIO);
    EXPECT_EQ(link.m_strMessage, "++ Error -1005: Couldn't close port " + port.SlavePath() +
                                     " properly\n" + FormatSystemError(EIO));
    // The descriptor is gone all the same: closing its number again could close another
    // file that has taken it meanwhile.
    EXPECT_EQ(link.IsOpen(), 0);
    EXPECT_EQ(link.Close(), 0);
    EXPECT_EQ(calls, 1);
    CRKM5Serio again;
    EXPECT_EQ(again.Open(port.SlavePath(), 115200), 0) << "the port was given back";
}

} // namespace
