// A unit whose every reply comes behind a late reply to another command is still learnt as
// it is: each command takes its own reply, and none shifts onto the next command.
#include "support/SimulatedPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace {

template <class Transport> class StrayReplies : public PageRig<Transport>, public ::testing::Test {
protected:
    StrayReplies() {
        this->PointAtUnit();
        this->page.SerNr = "777";
    }
    ~StrayReplies() override { this->page.SwitchOffAndDisconnect(); }

    long Count(const std::string& line) const {
        const auto& log = this->page.Controls.LogEntries;
        return std::count(log.begin(), log.end(), line);
    }
};

using Transports = ::testing::Types<Tcp, Serial>;
TYPED_TEST_SUITE(StrayReplies, Transports, TransportNames);

TYPED_TEST(StrayReplies, AreSkippedSoTheIdentificationPutsEachModuleOnItsChannel) {
    this->unit.SetLayout({2, 0, 1, 1});
    SimFaults faults;
    faults.StrayBeforeReply = "te 25-24,25-0,25-24,25-24";
    this->unit.SetFaults(faults);
    TypeParam::Connect(this->page);

    CLumatrelDlg& page = this->page;
    ASSERT_NE(page.Link, nullptr);
    EXPECT_TRUE(this->fs.prompter.Messages.empty());
    EXPECT_EQ(page.SerNrText, "10001");
    EXPECT_EQ(page.FirmwareText, "05.01");
    EXPECT_EQ(page.Controls.Channels[0].Caption, "Tessel 1  S/N: 201,  Length 2");
    EXPECT_EQ(page.Controls.Channels[2].Caption, "Tessel 2  S/N: 202,  Length 1");
    EXPECT_EQ(page.ModulesInUse, (std::array<std::int32_t, 4>{2, 0, 1, 1}));
    EXPECT_EQ(this->Count(">> Channels used: E F G H "), 1);
    EXPECT_EQ(this->Count("Receive < te 25-24,25-0,25-24,25-24"), 0);
}

} // namespace
