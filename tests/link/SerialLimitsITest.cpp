// The serial link's time for a reply, and a port that refuses to close.
#include "SimSerialPort.h"
#include "SimUnit.h"
#include "link/CRKM5Rs232IoError.h"
#include "link/CRKM5Serio.h"
#include "link/FormatSystemError.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <string>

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
