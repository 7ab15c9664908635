// "All channels on" and "All channels off" of the system window in the module view.
#include "support/SystemRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

struct SwitchRow {
    const char* Name;
    SystemCommand Command;
    int State;
};

void PrintTo(const SwitchRow& row, std::ostream* os) {
    *os << row.Name;
}

class ModuleViewAllChannels : public ::testing::TestWithParam<SwitchRow> {};

// Two units drive one Tessel on their channel A: the module view shows the first unit's tab,
// which holds the master Tessel, and the second's. Only the master's page is switched; its
// channel A reaches the second unit by propagation, and nothing else does.
TEST_P(ModuleViewAllChannels, SwitchOnlyThePagesHoldingAMasterTessel) {
    const SwitchRow& row = GetParam();
    SystemRig rig;
    rig.sims[0].SetLayout({1, 0, 0, 0});
    rig.sims[1].SetLayout({1, 0, 0, 0});
    rig.system.AddUnit();
    rig.Connect(0, 0);
    rig.Connect(1, 1);
    rig.system.ShowModuleView();
    ASSERT_EQ(rig.system.UnitCount, 2);
    ASSERT_TRUE(rig.Page(0).HoldsMasterTessel);
    ASSERT_FALSE(rig.Page(1).HoldsMasterTessel);
    // Every channel starts in the other state.
    rig.system.SwitchAllUnits(row.State == 1 ? 0 : 1, true);
    for (SimUnit& sim : rig.sims) {
        sim.ClearReceivedCommands();
    }
    // The second tab's own boxes, which only a switch of that page would change.
    auto& boxes = rig.Page(1).Controls.Channels;
    for (std::size_t c = 1; c < 4; ++c) {
        boxes[c].OnOff = row.State != 1;
    }
    const std::size_t logged = rig.Page(1).Controls.LogEntries.size();

    rig.system.OnMenuCommand(row.Command);

    const std::string s = std::to_string(row.State);
    EXPECT_EQ(rig.Received(0), (Lines{"LC E " + s, "LC F " + s, "LC G " + s, "LC H " + s}));
    EXPECT_EQ(rig.Received(1), Lines{"LC E " + s});
    const std::vector<std::string>& log = rig.Page(1).Controls.LogEntries;
    Lines switched;
    std::copy_if(log.begin() + static_cast<std::ptrdiff_t>(logged), log.end(),
                 std::back_inserter(switched),
                 [](const std::string& line) { return line.rfind("LED ", 0) == 0; });
    EXPECT_EQ(switched, Lines{std::string("LED 1 switched ") + (row.State == 1 ? "on" : "off") +
                              ", Send: LC E " + s});
    EXPECT_EQ(boxes[0].OnOff, row.State == 1);
    for (std::size_t c = 1; c < 4; ++c) {
        EXPECT_EQ(boxes[c].OnOff, row.State != 1) << "channel " << c << " of the second tab";
    }
    EXPECT_TRUE(rig.fs.prompter.Messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, ModuleViewAllChannels,
                         ::testing::Values(SwitchRow{"On", SystemCommand::AllChannelsOn, 1},
                                           SwitchRow{"Off", SystemCommand::AllChannelsOff, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
