/*
 * Checks that CChannelMap accepts exactly the module-per-channel combinations in its code table,
 * that its four drop-down lists open on a unit's counts, and that only a choice passed by "Apply"
 * reaches the caller. Each combination packs channels A to D into one hex digit each, so
 * IsAccepted and kAcceptedCodes can be compared over every selectable choice. The dialog tests run
 * through the fake runner in FakeServices. Its script sets list selections, presses buttons and
 * returns the runner's answer. The page's ConfigureChannelMap then copies Chosen into
 * ModulesPerChannel and adds a log line only when the result is 1.
 */
#include "dialogs/CChannelMap.h"
#include "support/DialogOutcome.h"
#include "support/Fakes.h"
#include "unit/CLumatrelDlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Lets gtest print a ChannelCounts in failure messages as channel letter and module count, e.g.
// {2,0,1,1} as "A->2, B->0, C->1, D->1".
static void PrintTo(const ChannelCounts& counts, std::ostream* os) {
    const auto& m = counts.ModulesPerChannel;
    *os << "A->" << m[0] << ", B->" << m[1] << ", C->" << m[2] << ", D->" << m[3];
}

namespace {

class ChannelMapDialog : public ::testing::Test {
protected:
    // Every test starts with the page's dialog initialised, so its log and settings are in place
    // before ConfigureChannelMap runs.
    ChannelMapDialog() { page.OnInitDialog(); }

    // The person picks these numbers and presses "Apply", then "Cancel" if it was refused.
    void Choose(const std::array<int, 4>& modules) {
        // The script runs when the page opens the dialog through the fake runner; its return value
        // is the runner's answer, 1 for OK and 2 for Cancel.
        fs.dialogs.OnChannelMap = [this, modules](CChannelMap& dialog) {
            for (std::size_t c = 0; c < 4; ++c) {
                dialog.ChannelLists[c].Selection = modules[c];
            }
            // OnApply returns whether the choice was accepted; applied keeps that verdict for the
            // test to check after ConfigureChannelMap returns.
            applied = dialog.OnApply();
            // A refused Apply leaves the dialog open, so the script cancels it and answers 2, as a
            // person would after reading the refusal.
            if (!applied) {
                dialog.OnCancel();
                return 2;
            }
            return 1;
        };
    }
    // Requires at least one log entry; the tests call it only after an accepted choice was logged.
    const std::string& LastLog() const { return page.Controls.LogEntries.back(); }

    FakeServices fs;
    CLumatrelDlg page{fs.Services()};
    bool applied = false;
};

// The text the prompter receives, word for word, each time OnApply refuses a choice.
const char* const kRefusal = "Maximum number of moduls connected is 4\r\nFor multiple modules "
                             "set first channel >0 the rest =0";

} // namespace

// Enumerates every choice the lists offer, A 0 to 4, B 0 to 3, C 0 to 2 and D 0 to 1, which is
// 5·4·3·2 = 120 codes.
TEST(ChannelMapCodes, ExactlyTheTableIsAcceptedAmongAllChoices) {
    int accepted = 0;
    for (int a = 0; a <= 4; ++a) {
        for (int b = 0; b <= 3; ++b) {
            for (int c = 0; c <= 2; ++c) {
                for (int d = 0; d <= 1; ++d) {
                    // Each channel fills one hex digit: {2,0,1,1} gives 2·4096 + 0·256 + 1·16 + 1
                    // = 8209, that is 0x2011.
                    const std::int32_t code = a * 4096 + b * 256 + c * 16 + d;
                    const bool inTable = std::find(CChannelMap::kAcceptedCodes.begin(),
                                                   CChannelMap::kAcceptedCodes.end(),
                                                   code) != CChannelMap::kAcceptedCodes.end();
                    // A failing code is printed in hex so that its digits read as the four
                    // channels.
                    EXPECT_EQ(CChannelMap::IsAccepted({a, b, c, d}), inTable) << std::hex << code;
                    accepted += inTable ? 1 : 0;
                }
            }
        }
    }
    // Requiring 27 hits pins how many of the 120 selectable codes the table holds, so adding or
    // dropping a selectable entry fails here.
    EXPECT_EQ(accepted, 27);
}

// Spot checks by name, including selections outside the lists: -1 is a list with nothing selected,
// and 2 lies beyond channel D's entries "0" and "1".
TEST(ChannelMapCodes, NamedCombinations) {
    struct Row {
        const char* name;
        std::array<int, 4> modules;
        bool accepted;
    };
    const std::vector<Row> rows = {
        {"two on A, one each on C and D", {2, 0, 1, 1}, true},
        {"one module over all four channels", {4, 0, 0, 0}, true},
        {"three on B alone", {0, 3, 0, 0}, true},
        {"two on C alone", {0, 0, 2, 0}, true},
        {"one on each channel", {1, 1, 1, 1}, true},
        {"two on A and one on B", {2, 1, 0, 0}, false},
        {"all zero", {0, 0, 0, 0}, false},
        {"one on A alone", {1, 0, 0, 0}, false},
        {"one on B and two on C", {0, 1, 2, 0}, false},
        {"a list without a selection", {-1, 0, 0, 1}, false},
        {"a number beyond channel D's list", {0, 0, 0, 2}, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CChannelMap::IsAccepted(row.modules), row.accepted) << row.name;
    }
}

// Channel D offers only 0 and 1, so the unit's count 4 leaves that list without a selection (-1);
// OnClear then puts each of the four lists on its "0" entry.
TEST_F(ChannelMapDialog, OpeningFillsTheListsAndSelectsTheUnitsNumbers) {
    CChannelMap dialog(ChannelCounts{{2, 0, 1, 4}}, fs.prompter);
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.ChannelLists[0].Entries, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(dialog.ChannelLists[1].Entries, (std::vector<std::string>{"0", "1", "2", "3"}));
    EXPECT_EQ(dialog.ChannelLists[2].Entries, (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(dialog.ChannelLists[3].Entries, (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(dialog.ChannelLists[0].Selection, 2);
    EXPECT_EQ(dialog.ChannelLists[2].Selection, 1);
    EXPECT_EQ(dialog.ChannelLists[3].Selection, -1); // 4 has no item on channel D
    dialog.OnClear();
    for (const DropDownList& list : dialog.ChannelLists) {
        EXPECT_EQ(list.Selection, 0);
    }
}

// {2,0,1,1} is in the table, so Apply is accepted, the page stores the numbers and logs them, and
// the prompter shows nothing.
TEST_F(ChannelMapDialog, AnAcceptedChoiceIsStoredAndLogged) {
    Choose({2, 0, 1, 1});
    page.ConfigureChannelMap();
    EXPECT_TRUE(applied);
    EXPECT_EQ(page.ModulesPerChannel, (std::array<std::int32_t, 4>{2, 0, 1, 1}));
    EXPECT_EQ(LastLog(), ">>Channel mapping done, seleted: A->2, B->0, C->1, D->1");
    EXPECT_TRUE(fs.prompter.Messages.empty());
}

// {2,1,0,0} is refused, and so is the all-zero choice OnClear leaves, so the prompter gets the
// refusal twice while the page keeps {1,1,1,1} and logs nothing.
TEST_F(ChannelMapDialog, ARefusedChoiceKeepsTheDialogOpenAndChangesNothing) {
    page.ModulesPerChannel = {1, 1, 1, 1};
    const std::size_t logged = page.Controls.LogEntries.size();
    bool refusedFirst = true;
    fs.dialogs.OnChannelMap = [&](CChannelMap& dialog) {
        dialog.ChannelLists[0].Selection = 2;
        dialog.ChannelLists[1].Selection = 1;
        refusedFirst = !dialog.OnApply();
        // Result stays 0 while the dialog is open: a refused Apply does not close it.
        EXPECT_EQ(dialog.Result, 0); // still open
        dialog.OnClear();
        EXPECT_FALSE(dialog.OnApply());
        dialog.OnCancel();
        return 2;
    };
    page.ConfigureChannelMap();
    EXPECT_TRUE(refusedFirst);
    EXPECT_EQ(fs.prompter.Messages, (std::vector<std::string>{kRefusal, kRefusal}));
    EXPECT_EQ(page.ModulesPerChannel, (std::array<std::int32_t, 4>{1, 1, 1, 1}));
    EXPECT_EQ(page.Controls.LogEntries.size(), logged);
}

// A runner answering OK without any Apply leaves Chosen empty, so the page keeps its all-zero
// counts and writes no log line.
TEST_F(ChannelMapDialog, AFrontEndThatClosesWithOkUnappliedChangesNothing) {
    fs.dialogs.OnChannelMap = [](CChannelMap& dialog) {
        dialog.ChannelLists[0].Selection = 4;
        return 1;
    };
    const std::size_t logged = page.Controls.LogEntries.size();
    page.ConfigureChannelMap();
    EXPECT_EQ(page.ModulesPerChannel, (std::array<std::int32_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(page.Controls.LogEntries.size(), logged);
}

namespace {

using ChannelScript = std::function<int(CChannelMap&)>;

// The person picks modules, presses "Apply" when apply says so, and the runner answers.
ChannelScript Pick(std::array<int, 4> modules, bool apply, int answer) {
    // OnApply's verdict is ignored here; each row states the result and Chosen it expects.
    return [modules, apply, answer](CChannelMap& dialog) {
        for (std::size_t c = 0; c < 4; ++c) {
            dialog.ChannelLists[c].Selection = modules[c];
        }
        if (apply) {
            dialog.OnApply();
        }
        return answer;
    };
}

using ChannelMapOutcomeCase = DialogOutcome<CChannelMap, ChannelCounts>;

// Combines the page fixture with rows that give the script, the expected DoModal result and the
// expected Chosen.
class ChannelMapOutcome : public ChannelMapDialog,
                          public ::testing::WithParamInterface<ChannelMapOutcomeCase> {};

// Start counts {1,1,1,1} differ from every accepted choice in the rows, so a page left unchanged
// is visible.
const ChannelCounts kStart{{1, 1, 1, 1}};

} // namespace

// Runs each row twice: once straight through DoModal to check its result and Chosen, then through
// the page to check it takes the same numbers.
TEST_P(ChannelMapOutcome, OnlyNumbersApplyAcceptedReachTheCaller) {
    const ChannelMapOutcomeCase& row = GetParam();
    fs.dialogs.OnChannelMap = row.script;
    CChannelMap dialog(kStart, fs.prompter);
    EXPECT_EQ(dialog.DoModal(fs.dialogs), row.result);
    EXPECT_EQ(dialog.Chosen, row.chosen);

    // The page takes exactly those numbers, and logs them on OK only.
    page.ModulesPerChannel = kStart.ModulesPerChannel;
    const std::size_t logged = page.Controls.LogEntries.size();
    page.ConfigureChannelMap();
    // With no choice the page keeps kStart's counts.
    EXPECT_EQ(page.ModulesPerChannel, row.chosen.value_or(kStart).ModulesPerChannel);
    // Only a result of 1 adds a log line; -1 and 2 add none.
    EXPECT_EQ(page.Controls.LogEntries.size(), logged + (row.result == 1 ? 1 : 0));
}

// DoModal turns an OK answer without an accepted Apply into 2 and an answer of 3 into 2, while -1
// passes through; an accepted Apply keeps Chosen even when the answer is not 1.
INSTANTIATE_TEST_SUITE_P(
    Rows, ChannelMapOutcome,
    ::testing::Values(
        ChannelMapOutcomeCase{"ApplyAccepted", Pick({2, 0, 1, 1}, true, 1), 1,
                              ChannelCounts{{2, 0, 1, 1}}},
        ChannelMapOutcomeCase{"Cancel", Pick({2, 0, 1, 1}, false, 2), 2, std::nullopt},
        ChannelMapOutcomeCase{"RefusedApplyThenCancel", Pick({2, 1, 0, 0}, true, 2), 2,
                              std::nullopt},
        ChannelMapOutcomeCase{"OkAnsweredWithoutApply", Pick({4, 0, 0, 0}, false, 1), 2,
                              std::nullopt},
        ChannelMapOutcomeCase{"OkAnsweredAfterARefusedApply", Pick({2, 1, 0, 0}, true, 1), 2,
                              std::nullopt},
        ChannelMapOutcomeCase{"NotShown", Pick({2, 0, 1, 1}, false, -1), -1, std::nullopt},
        ChannelMapOutcomeCase{"AnyOtherAnswerCancels", Pick({2, 0, 1, 1}, false, 3), 2,
                              std::nullopt},
        ChannelMapOutcomeCase{"ARefusedApplyKeepsTheAcceptedOne",
                              [](CChannelMap& dialog) {
                                  // The first Apply {2,0,1,1} is accepted; the second, {2,1,0,0},
                                  // is refused and must not overwrite it.
                                  Pick({2, 0, 1, 1}, true, 1)(dialog);
                                  return Pick({2, 1, 0, 0}, true, 1)(dialog);
                              },
                              1, ChannelCounts{{2, 0, 1, 1}}},
        // An accepted "Apply" stands even when the runner then cannot report OK.
        ChannelMapOutcomeCase{"AcceptedThenNotShown", Pick({0, 3, 0, 0}, true, -1), -1,
                              ChannelCounts{{0, 3, 0, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });
