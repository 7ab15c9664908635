/*
 * Checks how ShapeReply turns one reply text into the writes a simulated unit sends, for each
 * fault setting and each line kind. Each table row builds a SimFaults through its own edit
 * function and shapes the reply to "VR". It then compares the segments, the close flag and the
 * leading delay with the row. A close mid-reply cuts the framed reply in half and sets CloseAfter:
 * 7 of TCP's 14 bytes, or 5 of serial's 10. The oversized case has a test of its own because its
 * bytes come from SimOversizedText and Frame rather than from a literal.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SimFrames.h"
#include "SimUnit.h"

namespace {

struct ShapeCase {
    const char* name;
    // Edits a default SimFaults, so a row names only the faults it turns on; an empty lambda gives
    // the plain reply.
    std::function<void(SimFaults&)> faults;
    SimLine line;
    std::string command;
    // The writes in order, each with the pause after it.
    std::vector<std::pair<std::string, int>> segments;
    // Whether the connection is closed once the segments are written; only the close-mid-reply
    // rows expect it.
    bool closeAfter;
    // Expected wait before the first write; the 40 ms row shows it lands in DelayMs while the
    // segments stay those of the plain reply.
    int delayMs;
};

class ShapedReplies : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapedReplies, GoOutAsTheFaultsAsk) {
    const ShapeCase& row = GetParam();
    SimFaults faults;
    row.faults(faults);
    // Segments are flattened to pairs of bytes and pause so that one EXPECT_EQ compares the whole
    // sequence and prints both sides on a mismatch. Every expected sequence that has writes ends
    // with a pause of -1 on its last segment.
    const SimShapedReply reply = ShapeReply(faults, row.command, "vr 05,01", row.line);
    std::vector<std::pair<std::string, int>> segments;
    for (const SimSegment& segment : reply.Segments) {
        segments.emplace_back(segment.Bytes, segment.PauseAfterMs);
    }
    EXPECT_EQ(segments, row.segments);
    EXPECT_EQ(reply.CloseAfter, row.closeAfter);
    EXPECT_EQ(reply.DelayMs, row.delayMs);
}

// The reply between the \x02 and \x03 bytes, as the serial rows expect it; the TCP rows expect
// "\r\n>>" after it.
const std::string kFrame = "\x02vr 05,01\x03";

// The lambda at the end names each generated test after its row's name field.
INSTANTIATE_TEST_SUITE_P(
    Rows, ShapedReplies,
    ::testing::Values(
        ShapeCase{
            "TcpPlain", [](SimFaults&) {}, SimLine::Tcp, "VR", {{kFrame + "\r\n>>", -1}}, false, 0},
        ShapeCase{
            "SerialPlain", [](SimFaults&) {}, SimLine::Serial, "VR", {{kFrame, -1}}, false, 0},
        ShapeCase{"SilentSendsNothing",
                  [](SimFaults& f) { f.Silent = true; },
                  SimLine::Tcp,
                  "VR",
                  {},
                  false,
                  0},
        ShapeCase{"DelayComesFirst",
                  [](SimFaults& f) { f.ReplyDelayMs = 40; },
                  SimLine::Serial,
                  "VR",
                  {{kFrame, -1}},
                  false,
                  40},
        ShapeCase{"NoStxNoEtx",
                  [](SimFaults& f) {
                      // With both framing bytes dropped, only the text and, on TCP, its
                      // terminators remain.
                      f.ReplyWithoutStx = true;
                      f.ReplyWithoutEtx = true;
                  },
                  SimLine::Tcp,
                  "VR",
                  {{"vr 05,01\r\n>>", -1}},
                  false,
                  0},
        ShapeCase{"TcpStrayFrameWithItsOwnEnd",
                  [](SimFaults& f) { f.StaleBytesAfterReply = true; },
                  SimLine::Tcp,
                  "VR",
                  {{kFrame + "\r\n>>\x02stale\x03\r\n>>", -1}},
                  false,
                  0},
        ShapeCase{"SerialStrayFrameBare",
                  [](SimFaults& f) { f.StaleBytesAfterReply = true; },
                  SimLine::Serial,
                  "VR",
                  {{kFrame + "\x02stale\x03", -1}},
                  false,
                  0},
        ShapeCase{"PromptInItsOwnSegment",
                  [](SimFaults& f) {
                      // The "\r\n" stays with the frame and the prompt ">>" becomes a second
                      // write, with the 30 ms PromptDelayMs on the first segment.
                      f.PromptInSeparateSegment = true;
                      f.PromptDelayMs = 30;
                  },
                  SimLine::Tcp,
                  "VR",
                  {{kFrame + "\r\n", 30}, {">>", -1}},
                  false,
                  0},
        ShapeCase{"TcpSplitKeepsTheTerminatorsTogether",
                  [](SimFaults& f) {
                      // On TCP the end byte and "\r\n>>" stay together in the last segment, and
                      // the 9 bytes before them go out as 5 and 4, each followed by the 5 ms
                      // pause.
                      f.SplitReply = true;
                      f.SplitDelayMs = 5;
                  },
                  SimLine::Tcp,
                  "VR",
                  {{"\x02vr 0", 5}, {"5,01", 5}, {"\x03\r\n>>", -1}},
                  false,
                  0},
        ShapeCase{"SerialSplitInThirds",
                  [](SimFaults& f) {
                      // On serial the 10-byte frame itself is cut into 3, 3 and 4 bytes, with the
                      // end byte riding on the last piece.
                      f.SplitReply = true;
                      f.SplitDelayMs = 5;
                  },
                  SimLine::Serial,
                  "VR",
                  {{"\x02vr", 5}, {" 05", 5}, {",01\x03", -1}},
                  false,
                  0},
        ShapeCase{"CloseMidReplyHalfTheFrame",
                  [](SimFaults& f) { f.CloseMidReply = true; },
                  SimLine::Tcp,
                  "VR",
                  {{"\x02vr 05,", -1}},
                  true,
                  0},
        ShapeCase{"CloseMidReplyToThatCommand",
                  [](SimFaults& f) { f.CloseMidReplyTo = "VR"; },
                  SimLine::Serial,
                  "VR",
                  {{"\x02vr 0", -1}},
                  true,
                  0},
        ShapeCase{"CloseMidReplyToAnotherCommand",
                  [](SimFaults& f) { f.CloseMidReplyTo = "IF"; },
                  SimLine::Serial,
                  "VR",
                  {{kFrame, -1}},
                  false,
                  0}),
    [](const auto& info) { return std::string(info.param.name); });

// The 602 bytes are the 600 characters of the oversized text plus the two framing bytes Frame puts
// around them, sent as a single serial segment.
TEST(ShapedReplies, OversizedReplyCarriesSixHundredCharacters) {
    SimFaults faults;
    faults.OversizedReply = true;
    const SimShapedReply reply = ShapeReply(faults, "VR", "vr 05,01", SimLine::Serial);
    ASSERT_EQ(reply.Segments.size(), 1u);
    EXPECT_EQ(reply.Segments[0].Bytes, Frame(SimOversizedText("vr 05,01")));
    EXPECT_EQ(reply.Segments[0].Bytes.size(), 602u);
}

} // namespace
