#include "unit/CommandFileRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Texts = std::vector<std::string>;

namespace {

// A single filter spans the whole file so that an open block carries into later lines. Lines for
// which TakeLine returns no value are left out.
Texts Sent(const std::string& file) {
    CommandFileFilter filter;
    Texts sent;
    ForEachCommandFileLine(file, [&](std::string_view line) {
        if (auto command = filter.TakeLine(line)) {
            sent.push_back(*command);
        }
    });
    return sent;
}

// File holds the raw bytes, and Sent holds the commands expected in order.
struct FileCase {
    const char* Name;
    std::string File;
    Texts Sent;
};

class CommandFileComments : public ::testing::TestWithParam<FileCase> {};

} // namespace

// Compares the whole list, so both a missing line and an extra one fail.
TEST_P(CommandFileComments, SendWhatTheCommentsLeave) {
    EXPECT_EQ(Sent(GetParam().File), GetParam().Sent);
}

// Worked cases: "IY E 500 // half" keeps its blank as "IY E 500 ", and "A\r\n\r\n\nB" holds one
// empty line per line end and sends only A and B. The mark is dropped only at offset 0, and a
// partial mark stays in the text.
INSTANTIATE_TEST_SUITE_P(
    Files, CommandFileComments,
    ::testing::Values(
        FileCase{"SevenLinesWithEveryKindOfComment",
                 "MO 1\n// comment\nIY E 500 // half\n/* block\nLC E 1\n*/ LC E 0\nLC F 1\n",
                 {"MO 1", "IY E 500 ", "LC F 1"}},
        FileCase{"TheSameWithCarriageReturns",
                 "MO 1\r\n// comment\r\nIY E 500 // half\r\n/* block\r\nLC E 1\r\n*/ LC E "
                 "0\r\nLC F 1",
                 {"MO 1", "IY E 500 ", "LC F 1"}},
        FileCase{"ABlockClosedOnItsOwnLine", "VR\n/*\nLC E 1\nLC F 1\n*/\nIF\n", {"VR", "IF"}},
        FileCase{"ABlockClosedOnTheSameLineDropsTheRest", "TE /* x */ VT\n", {"TE "}},
        FileCase{
            "TextBeforeAnOpenedBlockIsSent", "LC E 1 /* from here\nVR\n*/\nIF", {"LC E 1 ", "IF"}},
        FileCase{"AnUnterminatedBlockSkipsTheRest", "VR\n/* never closed\nLC E 1\nIF\n", {"VR"}},
        FileCase{"ALineOfBlanksIsSentAsItIs", "   \nVR\n", {"   ", "VR"}},
        FileCase{"BlanksBeforeALineCommentRemain", "  // note\n", {"  "}},
        FileCase{"EmptyLinesAreSkipped", "\n\r\n\nVR\n\n", {"VR"}},
        FileCase{"ALineCommentHidesABlockOpener", "VR // not /* a block\nIF\n", {"VR ", "IF"}},
        FileCase{"ABlockHidesALineComment", "/* a // b\nIF\n*/ VR\nTE\n", {"TE"}},
        FileCase{"ACommentMarkerInsideTheClosingLineIsDroppedToo", "/*\n*/ /* again\nVR\n", {"VR"}},
        FileCase{"ALoneCarriageReturnEndsALine", "A\rB\nC\r", {"A", "B", "C"}},
        FileCase{
            "CarriageReturnsOnly", "MO 1\r// note\rIY E 500\r\rVR", {"MO 1", "IY E 500", "VR"}},
        FileCase{"AllThreeLineEndsMixed", "A\r\nB\rC\nD", {"A", "B", "C", "D"}},
        FileCase{"ACarriageReturnAndLineFeedAreOneLineEnd", "A\r\n\r\n\nB", {"A", "B"}},
        FileCase{"AUtf8MarkInFrontBelongsToNoLine", "\xEF\xBB\xBFTE\r\nVT\r\n", {"TE", "VT"}},
        FileCase{"AUtf8MarkAloneSendsNothing", "\xEF\xBB\xBF", {}},
        FileCase{"AUtf8MarkAfterTheFirstByteStaysInTheLine", "\nX\xEF\xBB\xBF", {"X\xEF\xBB\xBF"}},
        FileCase{"APartOfAUtf8MarkStaysInTheLine", "\xEF\xBBTE", {"\xEF\xBBTE"}},
        FileCase{"ALastLineWithoutALineFeedCounts", "VR\nIF", {"VR", "IF"}},
        FileCase{"AnEmptyFileSendsNothing", "", {}}),
    [](const auto& info) { return std::string(info.param.Name); });

// A block opened on one line and closed on the next returns no value from either call, while
// InBlockComment follows the state between them.
TEST(CommandFileFilter, ReportsWhetherABlockIsOpen) {
    CommandFileFilter filter;
    EXPECT_FALSE(filter.TakeLine("/* open").has_value());
    EXPECT_TRUE(filter.InBlockComment());
    EXPECT_FALSE(filter.TakeLine("still */ closed, and this goes too").has_value());
    EXPECT_FALSE(filter.InBlockComment());
    EXPECT_EQ(filter.TakeLine("VR"), "VR");
}
