/*
 * Checks IsStrayReply, which decides from the command sent and a received frame's text whether the
 * frame answers some other command of the vocabulary and is to be skipped. Rows fall into the
 * command's own replies, replies nothing marks as foreign, and replies of another command.
 */
#include "link/ReplyTokens.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct StrayRow {
    const char* Name;
    const char* Command;
    const char* Frame;
    bool Stray;
};

// Lets gtest print a row by its name in failure messages.
void PrintTo(const StrayRow& row, std::ostream* os) {
    *os << row.Name;
}

class StrayReplies : public ::testing::TestWithParam<StrayRow> {};

TEST_P(StrayReplies, AreTheRepliesOfAnotherCommandOfTheVocabulary) {
    const StrayRow& row = GetParam();
    // The reply token need not match the command's first word: "ILB C" takes "il 1800,200", while
    // "IY" skips "il 4711,2". A leading blank in the frame or command makes the pair stray; tokens
    // in upper case, unknown tokens and commands outside the vocabulary are always taken.
    EXPECT_EQ(IsStrayReply(row.Command, row.Frame), row.Stray);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StrayReplies,
    ::testing::Values(
        // Taken: the command's own reply, however it ends.
        StrayRow{"TheCommandsOwnReply", "VR", "vr 05,01", false},
        StrayRow{"AModuleQueryAnsweredByIl", "ILB C", "il 1800,200", false},
        StrayRow{"AnErrorReplyOfTheCommand", "IY F 2000", "iy;er 102", false},
        StrayRow{"ABareTokenReply", "LC 0", "lc", false},
        StrayRow{"ACommandInLowerCase", "te", "te 25-24,25-0,25-0,25-0", false},
        // Taken: nothing tells that it answers another command.
        StrayRow{"AnUnknownToken", "TE", "xx 25", false},
        StrayRow{"ATokenInUpperCase", "ER", "ER 205", false},
        StrayRow{"AnEmptyFrame", "VR", "", false},
        StrayRow{"AFrameOfBlanksOnly", "VR", "   ", false},
        StrayRow{"AnyReplyToACommandOutsideTheVocabulary", "XY 1", "er 100", false},
        StrayRow{"AnyReplyToAnEmptyCommand", "", "te 25", false},
        // Skipped: the reply of another command.
        StrayRow{"ATemperatureReplyToTheModuleQuery", "ILA A", "te 25-24,25-0,25-0,25-0", true},
        StrayRow{"AnErrorPollsReplyToATemperatureQuery", "TE", "er 0", true},
        StrayRow{"AModuleReplyToTheCurrentQuery", "IY", "il 4711,2", true},
        StrayRow{"AnotherCommandsErrorReply", "VR", "mo;er 101", true},
        StrayRow{"ABlankBeforeTheToken", "ID", " vt 24000,0", true},
        StrayRow{"BlanksBeforeTheCommand", "  TE", "er 0", true}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
