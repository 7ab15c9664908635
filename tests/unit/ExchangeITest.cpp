#include "dialogs/Crs232Config.h"
#include "support/LostLink.h"
#include "support/SimulatedPage.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// What a test exchanges with the unit.
enum class Exchanged { Command, Temperature, Voltage };

// A unit page in a system window with a second unit's tab selected, its link opened by hand
// to a simulated unit over the transport, its monitoring running, a module registered and a
// channel switched on.
template <class Transport> class ConnectedPage : public PageRig<Transport>, public ::testing::Test {
protected:
    void SetUp() override {
        CLumatrelDlg& page = this->page;
        this->AddPage();
        this->system.TabCtrl.Items[0].Image = 1;
        ASSERT_TRUE(this->OpenLink());
        page.SerNr = "12345";
        page.InterfaceText = Transport::Interface;
        page.TesselSerNrText[0] = "0815";
        this->system.ChannelMap.RegisterModuleKey(815);
        page.Controls.Channels[2].OnOff = true;
        for (int id : {1, 2, 3}) {
            page.Timers().StartTimer(id, 3000);
        }
    }

    // Exchanges what over a link the unit has broken: the link is given up, the operator told,
    // the page reset and its unit's tab marked, while the operator's selection stays.
    void ExpectLostOn(Exchanged what, const std::string& exceptionLine) {
        CLumatrelDlg& page = this->page;
        const std::size_t before = this->LogSize();
        std::string reply;
        if (what == Exchanged::Command) {
            page.ExchangeCommand("IF", reply, 0);
        } else if (what == Exchanged::Temperature) {
            page.ExchangeTemperature("TE", reply);
        } else {
            page.ExchangeVoltage("VT", reply);
        }

        EXPECT_EQ(page.Link, nullptr);
        EXPECT_EQ(Transport::OwnLink(page), nullptr);
        EXPECT_EQ(page.IsConnected, 0);
        std::vector<std::string> expected = Transport::ReadFailedLog(*this);
        expected.push_back(exceptionLine);
        // Each of the two resets recomputes the assignment of no modules, then ends the
        // connection.
        for (int reset = 0; reset < 2; ++reset) {
            expected.insert(expected.end(),
                            {">> No Channel connected", ">> Info: Disconnect complete",
                             "     ------------------------------"});
        }
        EXPECT_EQ(this->LogSince(before), expected);
        EXPECT_EQ(this->fs.prompter.Messages,
                  std::vector<std::string>{std::string(Transport::Interface) +
                                           " connection lost RKM5 SerialNumber: 12345"});

        const CibTabCtrl& tabs = this->system.TabCtrl;
        EXPECT_EQ(tabs.Items[0].Title, "NC:12345");
        EXPECT_EQ(tabs.Items[0].Image, 0);
        EXPECT_EQ(tabs.Items[1].Title, "RKM5 No.2\nTesselSerNr:");
        EXPECT_EQ(tabs.GetCurSel(), 1);

        // Timers stopped, identity cleared, module keys given back, switches cleared.
        const FakeTimers& timers = *this->fs.timers.Created[0];
        EXPECT_TRUE(timers.Running.empty());
        ASSERT_GE(timers.StopOrder.size(), 3u);
        EXPECT_EQ(std::vector<int>(timers.StopOrder.begin(), timers.StopOrder.begin() + 3),
                  (std::vector<int>{3, 1, 2}));
        EXPECT_EQ(page.InterfaceText, "");
        EXPECT_EQ(page.Controls.Interface, "");
        EXPECT_EQ(page.TesselSerNrText[0], "");
        EXPECT_EQ(this->system.ChannelMap.UsedCount(), 0);
        EXPECT_FALSE(page.Controls.Channels[2].OnOff);
        EXPECT_EQ(page.SerNr, "12345");
    }
};

using Transports = ::testing::Types<Tcp, Serial>;
TYPED_TEST_SUITE(ConnectedPage, Transports, TransportNames);

using TcpPage = ConnectedPage<Tcp>;
using SerialPage = ConnectedPage<Serial>;

} // namespace

TYPED_TEST(ConnectedPage, AReplyReachesTheCallerWithoutItsFraming) {
    std::string reply;
    this->page.ExchangeCommand("VR", reply, 0);
    SimUnit twin;
    EXPECT_EQ(reply, twin.Respond("VR"));
    EXPECT_NE(this->page.Link, nullptr);
    EXPECT_EQ(this->page.IsConnected, 1);
    EXPECT_TRUE(this->fs.prompter.Messages.empty());
}

TYPED_TEST(ConnectedPage, ACommandBrokenOffMidReplyDropsTheLinkAndTellsTheOperator) {
    BreakReplies(this->unit);
    this->ExpectLostOn(Exchanged::Command, TypeParam::CommandLost);
}

TYPED_TEST(ConnectedPage, ATemperatureReadingBrokenOffMidReplyDropsTheLinkAndTellsTheOperator) {
    BreakReplies(this->unit);
    this->ExpectLostOn(Exchanged::Temperature, TypeParam::TemperatureLost);
}

TYPED_TEST(ConnectedPage, AVoltageReadingBrokenOffMidReplyDropsTheLinkAndTellsTheOperator) {
    BreakReplies(this->unit);
    this->ExpectLostOn(Exchanged::Voltage, TypeParam::VoltageLost);
}

TEST_F(SerialPage, ACommandToADeviceGoneBeforeItDropsTheLinkAndTellsTheOperator) {
    port.Vanish();
    ExpectLostOn(Exchanged::Command, Serial::CommandLost);
}

TEST(TcpPageSend, ALinkClosedByAFailedSendIsGivenUpToo) {
    PageRig<Scripted> rig;
    std::vector<ScriptedPeer::Step> steps = ScriptedPeer::Login();
    steps.push_back(ScriptedPeer::Reset());
    rig.Play(steps);
    ASSERT_TRUE(rig.OpenLink());
    rig.peer->Join();
    std::string reply;
    rig.page.ExchangeCommand("VR", reply, 0);
    EXPECT_EQ(rig.page.Link, nullptr);
    const std::vector<std::string>& log = rig.Log();
    const std::string failed = "++ IO-Error -4005 thrown: SendCmd failed with WSA error code ";
    EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                            [&](const std::string& line) { return line.rfind(failed, 0) == 0; }));
    EXPECT_EQ(rig.fs.prompter.Messages,
              std::vector<std::string>{"TCP connection lost RKM5 SerialNumber: "});
}

// The unit is connected over "COM3" (the fake folder's ttyS2, the simulated unit's line):
// the dialog cannot open it, so it lists the other ports and OK moves the setting to the first.
TEST_F(SerialPage, ConnectedPortIsNotListedSoOkTakesTheFirstListed) {
    TempFolder devices;
    devices.Touch("ttyS0");
    devices.Touch("ttyS4");
    std::filesystem::create_symlink(port.SlavePath(), devices.Path() / "ttyS2");
    page.Link.reset();
    auto serial = std::make_shared<CRKM5Serio>();
    page.Link = serial;
    ASSERT_EQ(serial->Open((devices.Path() / "ttyS2").string(), 115200), 0);
    page.SerialDeviceRoot = devices.Path().string();
    page.PortRs232 = "COM3";

    std::vector<std::string> shown;
    fs.dialogs.OnRs232 = [&](Crs232Config& dialog) {
        shown = dialog.PortList.Entries;
        return 1;
    };
    page.ConfigureRs232();
    EXPECT_EQ(shown, (std::vector<std::string>{"ttyS0", "ttyS4"}));
    EXPECT_EQ(page.PortRs232, "ttyS0");
    EXPECT_EQ(Log().back(), "RS232 Com device selected. Port: ttyS0, baudrate 115200");

    ASSERT_EQ(serial->Close(), 0);
    page.ConfigureRs232();
    EXPECT_EQ(shown, (std::vector<std::string>{"ttyS0", "ttyS2", "ttyS4"}))
        << "a closed link frees its port";
}

TEST(UnitExchange, WithoutALinkNothingIsSentOrLogged) {
    FakeServices fs;
    CLumatrelDlg page(fs.Services());
    page.CurrentSetpoint[1] = 700;
    page.Controls.Channels[1].CurrentEdit = "typed";
    std::string reply = "untouched";
    page.ExchangeCommand("VR", reply, 0);
    EXPECT_EQ(reply, "untouched");
    EXPECT_TRUE(page.Controls.LogEntries.empty());
    EXPECT_TRUE(fs.prompter.Messages.empty());
    EXPECT_EQ(page.Controls.Channels[1].CurrentEdit, "typed");
}
