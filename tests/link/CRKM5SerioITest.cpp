/*
 * Exercises CRKM5Serio, a serial link, over pseudo-terminals of two kinds. With PtyPair the test
 * writes and reads raw bytes itself; SimSerialPort relays the link's frames to a SimUnit and
 * writes the unit's replies back. Open tests check device naming, port exclusivity, and the
 * termios settings applied on open and restored on close. Reply tests feed byte streams and check
 * the text delivered or the -1014 error thrown, and command tests check the frame size limit and
 * the not-open and blocked-write errors. Thrown catches CRKM5Rs232IoError, so each test can
 * inspect the code, the system error and the message.
 */
#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "SimFrames.h"
#include "SimSerialPort.h"
#include "SimUnit.h"
#include "link/CRKM5Rs232IoError.h"
#include "link/CRKM5Serio.h"
#include "platform/Format.h"
#include "platform/FormatSystemError.h"
#include "support/PtyPair.h"

namespace {

// Delimiters the link writes around each command and expects around each reply, as ReadFrame's
// expected text shows.
const std::string kStx = "\x02";
const std::string kEtx = "\x03";

// The -1014 message carries the port path and, in quotes, the bytes gathered so far, so the tests
// build it from the text they expect was collected.
std::string IncompleteMessage(const std::string& port, const std::string& response) {
    return Format("++ Error -1014: Incomplete or no response from RKM5 on %s\nresponse=\"%s\"",
                  port.c_str(), response.c_str());
}

// The error a call threw, or nothing when it returned.
template <typename Call> std::optional<CRKM5Rs232IoError> Thrown(Call call) {
    // Only CRKM5Rs232IoError is caught; any other exception propagates out and fails the test.
    try {
        call();
    } catch (const CRKM5Rs232IoError& error) {
        return error;
    }
    return std::nullopt;
}

// What an identical, untouched unit answers: the reply the link must deliver.
std::string Expected(const std::string& command) {
    // A fresh SimUnit for each call, so no state the tested unit has built up changes the expected
    // reply.
    SimUnit twin;
    return twin.Respond(command);
}

TEST(CRKM5SerioOpen, NewLinkIsClosedAndClosingItDoesNothing) {
    CRKM5Serio link;
    EXPECT_EQ(link.IsOpen(), 0);
    EXPECT_EQ(link.Close(), 0);
}

TEST(CRKM5SerioOpen, OpeningAnOpenLinkReturnsZeroWithoutReopening) {
    SimUnit unit;
    SimSerialPort port(unit);
    CRKM5Serio link;
    ASSERT_EQ(link.Open(port.SlavePath(), 115200), 0);
    // A second Open on an open link returns 0 and keeps the first port, as m_strPort shows.
    EXPECT_EQ(link.Open("/dev/lumatrel-no-such-port", 9600), 0);
    EXPECT_EQ(link.m_strPort, port.SlavePath());
    EXPECT_EQ(link.IsOpen(), 1);
}

TEST(CRKM5SerioOpen, MissingDeviceFailsWithTheSystemTextAfterALineBreak) {
    CRKM5Serio link;
    EXPECT_EQ(link.Open("/dev/lumatrel-no-such-port", 115200), -1001);
    EXPECT_EQ(link.m_nError, -1001);
    // m_nSysError keeps the errno of the failed open, and the message adds the system text on its
    // own line.
    EXPECT_EQ(link.m_nSysError, ENOENT);
    EXPECT_EQ(link.m_strMessage, "++ Error -1001: Couldn't open port /dev/lumatrel-no-such-port\n" +
                                     FormatSystemError(ENOENT));
    EXPECT_EQ(link.IsOpen(), 0);
}

TEST(CRKM5SerioOpen, PlainNameIsTakenUnderDev) {
    SimUnit unit;
    SimSerialPort port(unit);
    // substr(5) drops the five characters of "/dev/", so this assert guards that the plain name
    // really is the rest of the path.
    ASSERT_EQ(port.SlavePath().rfind("/dev/", 0), 0u);
    CRKM5Serio link;
    ASSERT_EQ(link.Open(port.SlavePath().substr(5), 115200), 0);
    EXPECT_EQ(link.m_strPort, port.SlavePath());
}

TEST(CRKM5SerioOpen, PortHeldByAnotherLinkIsRefusedUntilItCloses) {
    SimUnit unit;
    SimSerialPort port(unit);
    CRKM5Serio first;
    ASSERT_EQ(first.Open(port.SlavePath(), 115200), 0);
    // Bytes are left waiting in the first holder's input; the later GetResponse shows that the
    // second link's failed open did not flush them.
    port.Inject(kStx + "kept" + kEtx);
    CRKM5Serio second;
    EXPECT_EQ(second.Open(port.SlavePath(), 115200), -1001);
    // The refused open returns the same -1001 as a missing device; only m_nSysError tells the two
    // apart.
    EXPECT_EQ(second.m_nSysError, EWOULDBLOCK);
    EXPECT_EQ(second.IsOpen(), 0);
    std::string reply;
    const auto error = Thrown([&] { first.GetResponse(reply); });
    ASSERT_FALSE(error) << error->m_strMessage;
    EXPECT_EQ(reply, "kept") << "the refused open left the holder's input alone";
    ASSERT_EQ(first.Close(), 0);
    EXPECT_EQ(second.Open(port.SlavePath(), 115200), 0);
}

TEST(CRKM5SerioOpen, UnsupportedBaudRateFailsAndLeavesThePortAsItWas) {
    PtyPair pty;
    const termios before = pty.SlaveSettings();
    CRKM5Serio link;
    // Rate 0 is not accepted. The link fails with -1003 and must neither change the terminal's
    // settings nor keep the port held, as the second link's open proves.
    EXPECT_EQ(link.Open(pty.SlavePath(), 0), -1003);
    EXPECT_EQ(link.m_strMessage, "++ Error -1003: Couldn't set baud rate or number of bits on " +
                                     pty.SlavePath() + "\n" + FormatSystemError(EINVAL));
    EXPECT_EQ(link.IsOpen(), 0);
    const termios after = pty.SlaveSettings();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    CRKM5Serio again;
    EXPECT_EQ(again.Open(pty.SlavePath(), 115200), 0) << "the failed open kept the port";
}

TEST(CRKM5SerioOpen, RawEightBitsAtTheRateKeepingStopBitsAndFlowControlThenRestored) {
    PtyPair pty;
    // Sets values the link must change (7 bits, echo, canonical input, input translation, VMIN 1)
    // and values it must keep (two stop bits, XON/XOFF), so both rules can be seen.
    termios own = pty.SlaveSettings();
    ::cfsetispeed(&own, B9600);
    ::cfsetospeed(&own, B9600);
    own.c_cflag = (own.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS7 | CSTOPB;
    own.c_iflag |= IXON | IXOFF | ICRNL | ISTRIP;
    own.c_oflag |= OPOST;
    own.c_lflag |= ECHO | ICANON | ISIG;
    own.c_cc[VMIN] = 1;
    own.c_cc[VTIME] = 5;
    pty.SetSlaveSettings(own);
    // Read back, so own holds what the pty actually accepted, which is what Close must restore.
    own = pty.SlaveSettings();

    CRKM5Serio link;
    ASSERT_EQ(link.Open(pty.SlavePath(), 115200), 0);
    const termios open = pty.SlaveSettings();
    EXPECT_EQ(::cfgetospeed(&open), static_cast<speed_t>(B115200));
    EXPECT_EQ(open.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_NE(open.c_cflag & CSTOPB, 0u) << "stop bits are the port's own";
    EXPECT_EQ(open.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF))
        << "flow control is the port's own";
    EXPECT_EQ(open.c_iflag & (ICRNL | ISTRIP), 0u);
    EXPECT_EQ(open.c_oflag & OPOST, 0u);
    EXPECT_EQ(open.c_lflag & (ECHO | ICANON | ISIG), 0u);
    // VMIN and VTIME both 0 make a read return at once with whatever is waiting, even nothing.
    EXPECT_EQ(open.c_cc[VMIN], 0);
    EXPECT_EQ(open.c_cc[VTIME], 0);

    ASSERT_EQ(link.Close(), 0);
    const termios closed = pty.SlaveSettings();
    EXPECT_EQ(::cfgetospeed(&closed), ::cfgetospeed(&own));
    EXPECT_EQ(closed.c_cflag, own.c_cflag);
    EXPECT_EQ(closed.c_iflag, own.c_iflag);
    EXPECT_EQ(closed.c_oflag, own.c_oflag);
    EXPECT_EQ(closed.c_lflag, own.c_lflag);
    // Close restores the earlier settings, including VMIN 1 and VTIME 5, which the link had set to
    // 0.
    EXPECT_EQ(closed.c_cc[VMIN], 1);
    EXPECT_EQ(closed.c_cc[VTIME], 5);
}

// The bytes a unit puts on the line after the command, and what the link makes of them.
struct ReplyCase {
    const char* name;
    std::string line;
    bool ok;
    std::string text; // the reply, or the response text the failure message carries
};

class CRKM5SerioReply : public ::testing::TestWithParam<ReplyCase> {};

// Each row sends IF first and then writes row.line as the unit's answer, so GetResponse reads only
// those bytes.
TEST_P(CRKM5SerioReply, ReadsTheFrameOrFails) {
    const ReplyCase& row = GetParam();
    PtyPair pty;
    CRKM5Serio link;
    ASSERT_EQ(link.Open(pty.SlavePath(), 115200), 0);
    ASSERT_EQ(link.SendCmd("IF"), 0);
    ASSERT_EQ(pty.ReadFrame(), kStx + "IF" + kEtx) << "a bare frame, no line end";
    pty.Write(row.line);
    // reply starts as "old", so the test sees it overwritten even on failure, where it receives
    // the text quoted in the message.
    std::string reply = "old";
    const auto error = Thrown([&] { link.GetResponse(reply); });
    if (row.ok) {
        ASSERT_FALSE(error) << error->m_strMessage;
        EXPECT_EQ(reply, row.text);
        return;
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->m_nError, -1014);
    EXPECT_EQ(error->m_nSysError, 0);
    EXPECT_EQ(error->m_strMessage, IncompleteMessage(pty.SlavePath(), row.text));
    EXPECT_EQ(link.m_strMessage, error->m_strMessage);
    EXPECT_EQ(reply, row.text);
}

// Up to 511 characters fit inside a frame, while 600 with no end byte fail and carry the first
// 511. Bytes after the end are dropped, a leading byte other than kStx fails with nothing
// gathered, and a byte above 127 comes back encoded as UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Rows, CRKM5SerioReply,
    ::testing::Values(
        ReplyCase{"PlainFrame", kStx + "if 5,1" + kEtx, true, "if 5,1"},
        ReplyCase{"EmptyFrameIsAnEmptyReply", kStx + kEtx, true, ""},
        ReplyCase{"BytesBehindTheEtxAreDropped", kStx + "if 1" + kEtx + "junk", true, "if 1"},
        ReplyCase{"FiveHundredElevenCharactersFit", kStx + std::string(511, 'a') + kEtx, true,
                  std::string(511, 'a')},
        ReplyCase{"EightBitTextArrivesAsUtf8", kStx + "if 25\xb0" + kEtx, true, "if 25\u00b0"},
        ReplyCase{"FirstByteNotStxFailsWithEmptyResponse", "x" + kStx + "vr 5,1" + kEtx, false, ""},
        ReplyCase{"NoEtxWithinFiveHundredElevenFailsWithThem", kStx + std::string(600, 'b'), false,
                  std::string(511, 'b')}),
    [](const auto& info) { return std::string(info.param.name); });

// The frame holds 253 command characters, and CommandLimit reports that number. Longer commands
// return -1007 without throwing, write nothing, and leave the link open.
TEST(CRKM5SerioCommand, LongestCommandFitsTheFrameAndALongerOneIsRefusedUnsentWithThePortKept) {
    PtyPair pty;
    CRKM5Serio link;
    ASSERT_EQ(link.Open(pty.SlavePath(), 115200), 0);
    const std::string longest(253, 'L');
    ASSERT_EQ(link.SendCmd(longest), 0);
    EXPECT_EQ(pty.ReadFrame(), kStx + longest + kEtx);

    EXPECT_EQ(link.CommandLimit(), longest.size());
    // 254, 255 and 511 all fail the same way, so the refusal depends only on the length passing
    // 253.
    for (const size_t length : {254, 255, 511}) {
        const auto error =
            Thrown([&] { EXPECT_EQ(link.SendCmd(std::string(length, 'L')), -1007); });
        EXPECT_FALSE(error) << error->m_strMessage;
        EXPECT_EQ(link.m_strMessage, "++ Error -1007: Command of " + std::to_string(length) +
                                         " characters not sent to " + pty.SlavePath() +
                                         ", at most 253 fit");
        EXPECT_EQ(link.IsOpen(), 1);
    }
    EXPECT_FALSE(pty.ClientSentSomething());
    // The port still carries the next command.
    ASSERT_EQ(link.SendCmd("VR"), 0);
    EXPECT_EQ(pty.ReadFrame(), kStx + "VR" + kEtx);
}

TEST(CRKM5SerioCommand, NotOpenLinkThrowsForSendAndReceive) {
    CRKM5Serio link;
    const auto send = Thrown([&] { link.SendCmd("IF"); });
    ASSERT_TRUE(send);
    EXPECT_EQ(send->m_nError, -1008);
    EXPECT_EQ(send->m_nSysError, 0);
    // Send and receive throw -1008 with different texts, and both are matched exactly.
    EXPECT_EQ(send->m_strMessage, "++ Error -1008: Cannot do a SendCmd, Device  not opened");
    std::string reply;
    const auto receive = Thrown([&] { link.GetResponse(reply); });
    ASSERT_TRUE(receive);
    EXPECT_EQ(receive->m_nError, -1008);
    EXPECT_EQ(receive->m_strMessage, "++ Error -1008: Cannot do a ReadFile, Divice  not opened");
}

TEST(CRKM5SerioCommand, WriteTheLineDoesNotTakeTimesOutAndNothingStaysQueued) {
    PtyPair pty;
    // IXON is set on the slave before Open; the link keeps the port's own flow-control flags, as
    // the termios test shows.
    pty.SetSlaveSettings([&] {
        termios t = pty.SlaveSettings();
        t.c_iflag |= IXON;
        return t;
    }());
    auto link = std::make_unique<CRKM5Serio>();
    ASSERT_EQ(link->Open(pty.SlavePath(), 115200), 0);
    // With output on the slave suspended, the link's write cannot finish, so SendCmd throws -1006
    // carrying EAGAIN instead of waiting.
    ASSERT_EQ(::tcflow(pty.SlaveHold(), TCOOFF), 0); // as if the unit had sent XOFF
    const auto error = Thrown([&] { link->SendCmd("IF"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->m_nError, -1006);
    EXPECT_EQ(error->m_strMessage,
              "++ Error -1006: WriteFile timed out\n" + FormatSystemError(EAGAIN));
    // The link is destroyed before output resumes, so any frame it left queued would reach the
    // peer once the line frees; ClientSentSomething shows none did.
    link.reset();
    ASSERT_EQ(::tcflow(pty.SlaveHold(), TCOON), 0);
    EXPECT_FALSE(pty.ClientSentSomething()) << "the unsent frame was discarded";
    CRKM5Serio again;
    // The destroyed link released the port, so a new link can open it.
    EXPECT_EQ(again.Open(pty.SlavePath(), 115200), 0);
}

// Members are built in declaration order: the unit, then the port that serves it, then the link,
// which SetUp opens on the port's slave.
class CRKM5SerioSim : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(link.Open(port.SlavePath(), 115200), 0); }

    // SendCmd's return value is ignored here; only thrown errors are reported.
    std::optional<CRKM5Rs232IoError> Exchange(const std::string& command, std::string& reply) {
        return Thrown([&] {
            link.SendCmd(command);
            link.GetResponse(reply);
        });
    }

    // Copies the unit's fault settings, lets change edit the copy, and stores it back, so a test
    // alters only the fields it sets.
    void SetFaults(void (*change)(SimFaults&)) {
        SimFaults faults = unit.Faults();
        change(faults);
        unit.SetFaults(faults);
    }

    SimUnit unit;
    SimSerialPort port{unit};
    CRKM5Serio link;
};

TEST_F(CRKM5SerioSim, ExchangeDeliversTheUnitsReply) {
    std::string reply;
    const auto error = Exchange("VR", reply);
    ASSERT_FALSE(error) << error->m_strMessage;
    EXPECT_EQ(reply, Expected("VR"));
    // The unit saw exactly one command, without its frame bytes, so no retry or extra command went
    // out.
    EXPECT_EQ(unit.ReceivedCommands(), std::vector<std::string>{"VR"});
}

TEST_F(CRKM5SerioSim, ReplySplitOverChunksIsJoined) {
    SetFaults([](SimFaults& f) {
        f.SplitReply = true;
        // The reply arrives in parts 30 apart, so GetResponse must keep reading after the first
        // part.
        f.SplitDelayMs = 30;
    });
    std::string reply;
    const auto error = Exchange("IF", reply);
    ASSERT_FALSE(error) << error->m_strMessage;
    EXPECT_EQ(reply, Expected("IF"));
}

TEST_F(CRKM5SerioSim, StaleBytesAreDiscardedBeforeTheNextCommand) {
    // A whole stale frame sits in the input before the command; the reply must still be ID's own.
    port.Inject(kStx + "stale" + kEtx);
    std::string reply;
    const auto error = Exchange("ID", reply);
    ASSERT_FALSE(error) << error->m_strMessage;
    EXPECT_EQ(reply, Expected("ID"));
}

TEST_F(CRKM5SerioSim, StrayFrameAfterEachReplyNeverPassesForTheNextReply) {
    SetFaults([](SimFaults& f) { f.StaleBytesAfterReply = true; });
    // Three exchanges in a row, each reply followed by a stray frame, check that a stray never
    // becomes the next reply.
    for (const char* command : {"VR", "ID", "MO"}) {
        std::string reply;
        const auto error = Exchange(command, reply);
        ASSERT_FALSE(error) << error->m_strMessage;
        EXPECT_EQ(reply, Expected(command));
    }
}

TEST_F(CRKM5SerioSim, ReplyWithoutStxFailsWithEmptyResponse) {
    SetFaults([](SimFaults& f) { f.ReplyWithoutStx = true; });
    std::string reply;
    const auto error = Exchange("VR", reply);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->m_nError, -1014);
    EXPECT_EQ(error->m_strMessage, IncompleteMessage(port.SlavePath(), ""));
}

TEST_F(CRKM5SerioSim, OversizedReplyFailsWithItsFirst511Characters) {
    SetFaults([](SimFaults& f) { f.OversizedReply = true; });
    std::string reply;
    const auto error = Exchange("VR", reply);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->m_nError, -1014);
    // SimOversizedText builds the too-long reply; the message carries only its first 511
    // characters, the most the link collects.
    EXPECT_EQ(error->m_strMessage,
              IncompleteMessage(port.SlavePath(), SimOversizedText(Expected("VR")).substr(0, 511)));
}

TEST_F(CRKM5SerioSim, SilentUnitFailsOnceTheIdlePollsAreUsedUp) {
    // A silent unit gives the same -1014 with empty text as a reply that lacks its start byte.
    SetFaults([](SimFaults& f) { f.Silent = true; });
    std::string reply;
    const auto error = Exchange("VR", reply);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->m_nError, -1014);
    EXPECT_EQ(error->m_strMessage, IncompleteMessage(port.SlavePath(), ""));
}

TEST_F(CRKM5SerioSim, DeviceVanishingMidReplyFailsTheRead) {
    SetFaults([](SimFaults& f) { f.CloseMidReply = true; });
    std::string reply;
    const auto error = Exchange("IF", reply);
    ASSERT_TRUE(error);
    // A device closing mid-reply gives -1012 with EIO from the read, not -1014, and Close still
    // returns 0 afterwards.
    EXPECT_EQ(error->m_nError, -1012);
    EXPECT_EQ(error->m_nSysError, EIO);
    EXPECT_EQ(error->m_strMessage, "++ Error -1012: Failed on ReadFile to " + port.SlavePath() +
                                       ", num bytes written 0\n" + FormatSystemError(EIO));
    EXPECT_TRUE(port.Vanished());
    EXPECT_EQ(link.Close(), 0);
}

TEST_F(CRKM5SerioSim, DeviceGoneBeforeTheCommandFailsTheRead) {
    // With the device gone before any command, the error that surfaces is the read's -1012 with
    // EIO.
    port.Vanish();
    std::string reply;
    const auto error = Exchange("VR", reply);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->m_nError, -1012);
    EXPECT_EQ(error->m_nSysError, EIO);
}

} // namespace
