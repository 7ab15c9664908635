// A serial connection that ends badly: lost during the error poll, or a port that refuses to
// close at the disconnect.
#include "support/SimulatedPage.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

const Lines kReset = {">> No Channel connected", ">> Info: Disconnect complete",
                      "     ------------------------------"};

// A unit page in the first tab of a system window, connected from its own menu over a serial
// line to a simulated unit; its configuration names no serial number.
class SerialPageEnds : public PageRig<Serial>, public ::testing::Test {
protected:
    void SetUp() override {
        PointAtUnit();
        page.ConnectSelected();
        ASSERT_NE(page.SerialLink(), nullptr) << page.Controls.LogEntries.back();
        ASSERT_EQ(page.SerNr, "");
        unit.ClearReceivedCommands();
    }
    void TearDown() override { page.SwitchOffAndDisconnect(); }
};

TEST_F(SerialPageEnds, ALinkLostDuringTheErrorPollIsToldWithTheVoltageMonitoringTexts) {
    FakeTimers& timers = *fs.timers.Created[0];
    ASSERT_TRUE(timers.IsTimerRunning(3));
    SimFaults faults;
    faults.CloseMidReply = true;
    unit.SetFaults(faults);
    const std::size_t before = Log().size();

    timers.Fire(3);

    EXPECT_EQ(unit.ReceivedCommands(), Lines{"ER"});
    Lines expected = {
        "++ Error -1012: Failed on ReadFile to " + port.SlavePath() + ", num bytes written 0",
        FormatSystemError(EIO), "   Exception: IO-error on RS232 interface (Voltage monitoring)"};
    expected.insert(expected.end(), kReset.begin(), kReset.end());
    expected.insert(expected.end(), kReset.begin(), kReset.end());
    EXPECT_EQ(LogSince(before), expected);
    // Lost before it was ever named in the configuration, the unit goes by the number it
    // reported, in the box as on its tab.
    EXPECT_EQ(fs.prompter.Messages, Lines{"RS232 connection lost RKM5 SerialNumber: 10001"});
    EXPECT_EQ(system.TabCtrl.Items[0].Title, "NC:10001");
    EXPECT_EQ(system.TabCtrl.Items[0].Image, 0);
    EXPECT_EQ(page.Link, nullptr);
    EXPECT_EQ(page.SerialLink(), nullptr);
    EXPECT_EQ(page.IsConnected, 0);
    EXPECT_TRUE(timers.Running.empty());
    EXPECT_EQ(system.ChannelMap.UsedCount(), 0);
}

TEST_F(SerialPageEnds, APortThatRefusesToCloseIsLoggedAndThePageResetAllTheSame) {
    int calls = 0;
    page.SerialLink()->SetPortCloser([&calls](int fd) {
        ++calls;
        ::close(fd); // Linux lets the descriptor go even when it reports the error
        errno = EIO;
        return -1;
    });
    const std::size_t before = Log().size();

    page.DisconnectSelected();

    EXPECT_EQ(unit.ReceivedCommands(), Lines{"LC 0"});
    EXPECT_EQ(calls, 1);
    const Lines logged = LogSince(before);
    const std::string failed =
        "++ Disconnect from device " + port.SlavePath() + " failed, error: -1005 ";
    const auto at = std::find(logged.begin(), logged.end(), failed);
    ASSERT_NE(at, logged.end()) << "no failure line";
    Lines expected = {failed,
                      "++ Error -1005: Couldn't close port " + port.SlavePath() + " properly",
                      FormatSystemError(EIO)};
    expected.insert(expected.end(), kReset.begin(), kReset.end());
    EXPECT_EQ(Lines(at, logged.end()), expected);
    EXPECT_EQ(fs.pause.Waits, std::vector<int>{3000});
    EXPECT_EQ(page.Link, nullptr);
    EXPECT_EQ(page.SerialLink(), nullptr);
    EXPECT_EQ(page.IsConnected, 0);
    EXPECT_EQ(system.TabCtrl.Items[0].Title, "RKM5: No.1\nTesselSerNr:");
    EXPECT_TRUE(fs.prompter.Messages.empty());
    CRKM5Serio again;
    EXPECT_EQ(again.Open(port.SlavePath(), 115200), 0) << "the port was given back";
}

} // namespace
