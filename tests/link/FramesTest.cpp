/*
 * Checks the link's framing helpers: a FrameDecoder fed a reply in pieces, the naming of telnet
 * line ends and prompts, and the wrapping of text in STX and ETX. Each decoder row builds a
 * decoder with a text limit, feeds every piece in order and reads status, text and byte count only
 * once at the end, so a row describes the decoder's state after all of its input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/Frames.h"

namespace {

struct DecodeCase {
    const char* name;
    std::vector<std::string> pieces;
    std::size_t limit;
    FrameDecoder::Status status;
    std::string text;
    // Bytes taken over all pieces; what lies behind belongs to no reply.
    std::size_t consumed;
};

class FrameDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(FrameDecoding, TakesOneFrameFromItsPieces) {
    const DecodeCase& row = GetParam();
    FrameDecoder decoder(row.limit);
    for (const std::string& piece : row.pieces) {
        decoder.Feed(piece);
    }
    EXPECT_EQ(decoder.Current(), row.status);
    EXPECT_EQ(decoder.Text(), row.text);
    EXPECT_EQ(decoder.Consumed(), row.consumed);
}

using S = FrameDecoder::Status;

// Consumed counts the framing bytes: "\x02vr 05,01\x03" gives 1 + 8 + 1 = 10. With a limit of 4,
// "abcd" still ends at 6 bytes, while "abcde" stops as TooLong after STX and four text bytes, 5,
// keeping the text cut to the limit. NeedMore counts the 3 bytes seen so far.
INSTANTIATE_TEST_SUITE_P(
    Rows, FrameDecoding,
    ::testing::Values(
        DecodeCase{"WholeFrameInOnePiece", {"\x02vr 05,01\x03"}, 16, S::Complete, "vr 05,01", 10},
        DecodeCase{
            "FrameSplitAnywhere", {"\x02v", "r 05", ",01\x03"}, 16, S::Complete, "vr 05,01", 10},
        DecodeCase{
            "EmptyPiecesChangeNothing", {"", "\x02", "", "ok\x03"}, 16, S::Complete, "ok", 4},
        DecodeCase{"StopsAtTheFirstEtx", {"\x02ok\x03\x02stale\x03"}, 16, S::Complete, "ok", 4},
        DecodeCase{"NotYetEnded", {"\x02ok"}, 16, S::NeedMore, "ok", 3},
        DecodeCase{"NoStxInFront", {"ok\x03"}, 16, S::NoStx, "", 0},
        DecodeCase{"TextAtItsLimitEnds",
                   {"\x02"
                    "abcd\x03"},
                   4,
                   S::Complete,
                   "abcd",
                   6},
        DecodeCase{"TextBeyondItsLimit",
                   {"\x02"
                    "abcde\x03"},
                   4,
                   S::TooLong,
                   "abcd",
                   5},
        DecodeCase{"NothingTakenAfterTheEnd", {"\x02ok\x03", "more"}, 16, S::Complete, "ok", 4}),
    [](const auto& info) { return std::string(info.param.name); });

// Length is what LengthOf reports for the named end, such as 4 for "\r\n>>" and 2 for ": ".
struct EndCase {
    const char* name;
    std::string data;
    TelnetEnd end;
    std::size_t length;
};

class TelnetEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(TelnetEnds, NamesTheLongestEnd) {
    EXPECT_EQ(TelnetEndOf(GetParam().data), GetParam().end);
    EXPECT_EQ(LengthOf(TelnetEndOf(GetParam().data)), GetParam().length);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TelnetEnds,
    ::testing::Values(EndCase{"ReplyWithPrompt", "\x02ok\x03\r\n>>", TelnetEnd::LineEndAndPrompt,
                              4},
                      EndCase{"LineEndAlone", "\x02ok\x03\r\n", TelnetEnd::LineEnd, 2},
                      EndCase{"LoginPrompt", "User: ", TelnetEnd::ColonBlank, 2},
                      EndCase{"PromptAlone", ">>", TelnetEnd::Prompt, 2},
                      EndCase{"PartOfAnEnd", "\x02ok\x03\r", TelnetEnd::None, 0},
                      EndCase{"Nothing", "", TelnetEnd::None, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Frames, FrameWrapsTheTextInStxAndEtx) {
    EXPECT_EQ(Frame("IY A 500"), std::string("\x02IY A 500\x03"));
    EXPECT_EQ(Frame(""), std::string("\x02\x03"));
}

// The prompt is two '>' at the very start or very end; a lone '>' or a trailing blank does not
// count.
TEST(Frames, PromptAtEitherEnd) {
    EXPECT_TRUE(StartsWithPrompt(">>\x02ok\x03"));
    EXPECT_FALSE(StartsWithPrompt(">"));
    EXPECT_TRUE(EndsWithPrompt("\r\n>>"));
    EXPECT_FALSE(EndsWithPrompt(">> "));
}

} // namespace
