/*
 * Typed tests drive the connect and disconnect paths of a unit page over both TCP and serial
 * against a simulated unit. They check the page's link, flags and texts, its log lines, the tab
 * title and image, the channel map, pauses and prompter messages. The Connection fixture builds a
 * PageRig, points it at the unit when constructed, and switches off and disconnects when
 * destroyed, so no link outlives a test. Transport traits such as Connect, OwnLink, Address and
 * the expected logs let one test body serve both interfaces. TCP-only and serial-only fixtures add
 * the cases that need one interface, and tests with rows build a fresh rig for each row.
 */
#include "SimDiscovery.h"
#include "dialogs/CTcpConfig.h"
#include "support/LostLink.h"
#include "support/SimulatedPage.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A unit page in the first tab of a system window, pointed at a simulated unit over the
// transport, connected and disconnected from its menu.
template <class Transport> class Connection : public PageRig<Transport>, public ::testing::Test {
protected:
    // PointAtUnit runs before any test body, so each test starts with the page aimed at the
    // simulated unit; the tests below open the link themselves.
    Connection() { this->PointAtUnit(); }
    // Closing here keeps a link that a passing or failing test left open from outliving the
    // fixture; this call sends LC 0 and drops the link without retitling the tab.
    ~Connection() override { this->page.SwitchOffAndDisconnect(); }

    // The message that tells the operator the link to the unit named serNr was lost.
    static std::string LostMessage(const std::string& serNr) {
        // For Tcp and serial number 777 this gives "TCP connection lost RKM5 SerialNumber: 777",
        // the one text the prompter must hold after a lost link.
        return std::string(Transport::Interface) + " connection lost RKM5 SerialNumber: " + serNr;
    }
};

using Transports = ::testing::Types<Tcp, Serial>;
// TransportNames gives each instantiation a readable name in place of an index.
TYPED_TEST_SUITE(Connection, Transports, TransportNames);

using TcpConnection = Connection<Tcp>;

// The serial cases run with modules on A (two channels), C and D, from Tessel 4711 on.
class SerialConnection : public Connection<Serial> {
protected:
    // The layout gives the module count per channel A to D, and 4711 is the Tessel serial number
    // the title must show.
    SerialConnection() { unit.SetLayout({2, 0, 1, 1}, 4711); }
};

// A reset recomputes the assignment of no modules, then ends the connection.
const std::vector<std::string> kResetLines = {">> No Channel connected",
                                              ">> Info: Disconnect complete",
                                              "     ------------------------------"};

} // namespace

TYPED_TEST(Connection, ConnectOpensTheLinkIdentifiesTheUnitAndTitlesTheTab) {
    using T = TypeParam;
    CLumatrelDlg& page = this->page;
    this->unit.SetLayout({2, 0, 1, 1}, 4711);
    T::Connect(page);
    ASSERT_NE(page.Link, nullptr);
    // The generic Link and the transport's own link must be the same object, and the other
    // transport's link stays empty, so only one interface is open at a time.
    EXPECT_EQ(page.Link.get(), T::OwnLink(page));
    EXPECT_EQ(T::OtherLink(page), nullptr);
    EXPECT_EQ(page.IsConnected, 1);
    EXPECT_EQ(page.UsedIf, T::Interface);
    EXPECT_EQ(page.InterfaceText, T::Interface);
    EXPECT_EQ(page.StatusText, "Connected: " + T::Address(*this));
    // Only the leading lines are compared, because the identification and assignment that follow
    // add lines whose number the test does not pin.
    const std::vector<std::string> head = T::ConnectLog(*this);
    ASSERT_GE(this->Log().size(), head.size());
    EXPECT_EQ(
        std::vector<std::string>(this->Log().begin(),
                                 this->Log().begin() + static_cast<std::ptrdiff_t>(head.size())),
        head);
    // Modules on A (two channels), C and D; the module on A is reported on B as well.
    EXPECT_EQ(page.ModulesInUse, (std::array<std::int32_t, 4>{2, 0, 1, 1}));
    const std::string title =
        std::string(T::Interface) + ":" + page.SerNrText + "\nTesselSerNr:4711";
    // rfind at position 0 checks only a prefix, e.g. "TCP:10001\nTesselSerNr:4711"; anything after
    // it is allowed.
    EXPECT_EQ(this->Tab().Title.rfind(title, 0), 0u) << this->Tab().Title;
    // Image 1 marks a connected tab; the disconnect tests expect 0.
    EXPECT_EQ(this->Tab().Image, 1);
    EXPECT_GT(this->system.ChannelMap.UsedCount(), 0);
}

TYPED_TEST(Connection, AFailedOpenLeavesThePageDisconnectedWithTheReason) {
    using T = TypeParam;
    CLumatrelDlg& page = this->page;
    // PointNowhere aims the page where the open fails, so Connect takes its failure path.
    T::PointNowhere(page);
    T::Connect(page);
    EXPECT_EQ(page.Link, nullptr);
    EXPECT_EQ(T::OwnLink(page), nullptr);
    EXPECT_EQ(page.IsConnected, 0);
    // UsedIf is still set to the transport even though the open failed.
    EXPECT_EQ(page.UsedIf, T::Interface);
    EXPECT_EQ(this->Log(), T::FailedOpenLog(page));
    // After a failed open the tab keeps its default title, with no Tessel serial numbers.
    EXPECT_EQ(this->Tab().Title, "RKM5 No.1\nTesselSerNr:");
}

TYPED_TEST(Connection, ALinkLostDuringTheIdentificationLeavesThePageNotConnected) {
    this->page.SerNr = "777";
    // The unit breaks off its replies, so the link is lost during the identification that Connect
    // runs, and the configured 777 names the unit in the message.
    BreakReplies(this->unit);
    TypeParam::Connect(this->page);
    ExpectLostWhileConnecting(this->system, this->page, this->fs.prompter,
                              this->LostMessage("777"));
}

// A unit set up through its menus has no serial number of its own; once lost, it is known by
// the one it reported when it was connected. Each row has a unit of its own: a serial line
// broken in the middle of a reply is gone for good.
TYPED_TEST(Connection, AUnitLostAfterItsIdentificationIsNamedByTheSerialNumberItReported) {
    using T = TypeParam;
    // name labels the trace; configured is what SerNr holds before connecting; named is the serial
    // number the message, the tab title and SerNr must show afterwards.
    struct Row {
        const char* name;
        const char* configured;
        const char* named;
    };
    // With an empty SerNr or the text "no RKM5 selected", the unit's reported 10001 is used; a
    // configured 777 is used in preference to what the unit reported.
    for (const Row& row :
         {Row{"none configured", "", "10001"},
          Row{"none after a save", "no RKM5 selected", "10001"}, Row{"configured", "777", "777"}}) {
        SCOPED_TRACE(row.name);
        PageRig<T> rig;
        CLumatrelDlg& page = rig.page;
        rig.PointAtUnit();
        ASSERT_EQ(page.SerNr, "") << "a page set up through its menus names no unit";
        page.SerNr = row.configured;
        T::Connect(page);
        ASSERT_NE(page.Link, nullptr);
        ASSERT_EQ(page.SerNrText, rig.unit.Identity().SerialNumber);
        ASSERT_EQ(page.SerNrText, "10001");
        BreakReplies(rig.unit);
        std::string reply;
        // Any exchange after the break meets the dead link; VR only serves to trigger the loss.
        page.ExchangeCommand("VR", reply, 0);
        ASSERT_EQ(page.Link, nullptr);
        EXPECT_EQ(rig.fs.prompter.Messages, std::vector<std::string>{this->LostMessage(row.named)});
        // A lost tab is titled "NC:" followed by the serial number, e.g. "NC:10001".
        EXPECT_EQ(rig.Tab().Title, std::string("NC:") + row.named);
        // The name used for the loss is also written back into SerNr.
        EXPECT_EQ(page.SerNr, row.named);
    }
}

TYPED_TEST(Connection, DisconnectSwitchesTheLedsOffAndRetitlesTheTab) {
    using T = TypeParam;
    CLumatrelDlg& page = this->page;
    T::Connect(page);
    ASSERT_NE(page.Link, nullptr);
    // A channel switched on beforehand shows that a disconnect clears the switch.
    page.Controls.Channels[0].OnOff = true;
    // The pauses and received commands are cleared so that the checks below see only what the
    // disconnect itself does.
    this->fs.pause.Waits.clear();
    this->unit.ClearReceivedCommands();

    T::Disconnect(page);
    EXPECT_EQ(page.Link, nullptr);
    EXPECT_EQ(T::OwnLink(page), nullptr);
    EXPECT_EQ(page.IsConnected, 0);
    EXPECT_FALSE(page.Controls.Channels[0].OnOff);
    // LC 0, switching all LEDs off, is the only command a disconnect sends.
    EXPECT_EQ(this->unit.ReceivedCommands(), std::vector<std::string>{"LC 0"});
    EXPECT_EQ(this->Tab().Title, T::DisconnectedTitle);
    EXPECT_EQ(this->Tab().Image, 0);
    EXPECT_EQ(this->fs.pause.Waits, T::DisconnectPauses());
    EXPECT_EQ(this->system.ChannelMap.UsedCount(), 0);
    // Counted from the timer-stop line, the LED-off line comes second and the three reset lines
    // come last.
    const auto tail = this->LogFrom(">> Timer reading temperature and Voltage is stopped");
    ASSERT_GE(tail.size(), 4u);
    EXPECT_EQ(tail[1], "All LEDs switched off, Send: LC 0");
    EXPECT_EQ(std::vector<std::string>(tail.end() - 3, tail.end()), kResetLines);
    // A planned disconnect leaves the operator without any message.
    EXPECT_TRUE(this->fs.prompter.Messages.empty());
}

TEST_F(TcpConnection, TheTabTitleNamesTheModulesWithFourDigitsEach) {
    SimChannel b;
    b.TesselSerNr = 12;
    b.ModuleCount = 1;
    SimChannel d;
    d.TesselSerNr = 815;
    d.ModuleCount = 1;
    unit.SetChannel(0, SimChannel{});
    unit.SetChannel(1, b);
    unit.SetChannel(2, SimChannel{});
    unit.SetChannel(3, d);
    // The title pads each module number to four digits after a space, so 12 and 815 read " 0012
    // 0815", and channels A and C, which have no module, are left out.
    page.TesselSerNrText = {"", "12", "", "0815"};
    page.ConnectTcp();
    ASSERT_NE(page.Link, nullptr);
    EXPECT_EQ(Tab().Title, "TCP:" + page.SerNrText + "\nTesselSerNr: 0012 0815");
    EXPECT_EQ(page.TesselSerNr[1], 12);
    EXPECT_EQ(page.TesselSerNr[3], 815);
    // Two channels carry a module, so two channel-map entries are in use.
    EXPECT_EQ(system.ChannelMap.UsedCount(), 2);
}

TEST_F(TcpConnection, ConnectingAgainClosesTheOldSessionFirstAndKeepsTheKeyCounts) {
    page.TesselSerNrText = {"4711", "", "", ""};
    page.ConnectTcp();
    ASSERT_NE(page.Link, nullptr);
    // The entries are saved so the reconnect can be shown to keep the first entry's key and count.
    const auto entries = system.ChannelMap.Entries();
    page.Controls.LogEntries.clear();
    fs.pause.Waits.clear();

    page.ConnectTcp();
    ASSERT_NE(page.Link, nullptr);
    // A second connect logs the close of the old session and the timer stop before the new open;
    // the texts are compared word for word.
    const std::vector<std::string> expected = {
        ">> Initiating connection to RKM5 via TCP(Telent) ...", ">> Closing existing connection...",
        ">> Timer reading temperature and Voltage is stopped",
        ">> TCP connection opend sucessfully, Ip Addr 127.0.0.1, port Number " +
            std::to_string(server.Port())};
    ASSERT_GE(Log().size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(Log().begin(), Log().begin() + 4), expected);
    EXPECT_EQ(fs.pause.Waits.front(), 3000);
    // Two sessions on the server: the old one was closed and a new one opened, not reused.
    EXPECT_EQ(server.SessionCount(), 2);
    EXPECT_EQ(system.ChannelMap.Entries()[0].Key, entries[0].Key);
    EXPECT_EQ(system.ChannelMap.Entries()[0].Count, entries[0].Count);
}

TEST_F(TcpConnection, AHostNameOnceUsedStaysAsTheAddress) {
    // A host name given by the operator becomes IpAdr as it stands, and the status text shows it.
    page.HostName = "localhost";
    page.ConnectTcp();
    ASSERT_NE(page.Link, nullptr);
    EXPECT_EQ(page.IpAdr, "localhost");
    EXPECT_EQ(page.StatusText, "Connected: localhost");
}

TEST_F(TcpConnection, AFailedCloseIsLoggedAndThePageResetAllTheSame) {
    page.ConnectTcp();
    ASSERT_NE(page.Link, nullptr);
    SimFaults faults;
    // With this fault the session's close fails; -4027 is logged, then -4025 while emptying the
    // receive queue, and the reset lines still follow, so the page ends disconnected.
    faults.QuitWithoutLine = true;
    unit.SetFaults(faults);
    page.DisconnectTcp();
    EXPECT_EQ(page.Link, nullptr);
    const auto tail =
        LogFrom("++ Disconnect TCP/telnet session failed, error -4027, IP address 127.0.0.1");
    // Exactly five lines: the failed close, the queue error and the three reset lines.
    ASSERT_EQ(tail.size(), 5u);
    EXPECT_EQ(tail[1], "++ Error -4025: emptying recv queue, error code 0");
    EXPECT_EQ(std::vector<std::string>(tail.begin() + 2, tail.end()), kResetLines);
}

TEST_F(TcpConnection, AnIoErrorDuringTheSwitchOffEndsTheConnectionAsLost) {
    page.SerNr = "777";
    page.ConnectTcp();
    ASSERT_NE(page.Link, nullptr);
    SimFaults faults;
    // The connection drops in the middle of a reply during the switch-off, so the disconnect
    // becomes a lost link.
    faults.CloseMidReply = true;
    unit.SetFaults(faults);
    fs.pause.Waits.clear();
    page.DisconnectTcp();
    EXPECT_EQ(page.Link, nullptr);
    EXPECT_EQ(fs.prompter.Messages,
              std::vector<std::string>{"TCP connection lost RKM5 SerialNumber: 777"});
    EXPECT_TRUE(Logged("  Exception: IO-error on Tcp interface"));
    // The lost path gives the "RKM5:No.1" title, not the one a planned disconnect gives, and makes
    // no pause.
    EXPECT_EQ(Tab().Title, "RKM5:No.1\nTesselSerNr:");
    EXPECT_TRUE(fs.pause.Waits.empty());
}

TEST_F(TcpConnection, WithoutAConnectionDisconnectOnlyRetitlesTheTab) {
    // Only the flag says connected; without a link, DisconnectRs232 retitles the tab, clears the
    // flag and logs nothing.
    page.IsConnected = 1;
    page.DisconnectRs232();
    EXPECT_EQ(Tab().Title, "RKM5: No.1\nTesselSerNr:");
    EXPECT_EQ(page.IsConnected, 0);
    EXPECT_TRUE(Log().empty());
}

TEST_F(TcpConnection, SwitchOffAndDisconnectLeavesTheTitleAndWaitsForNothing) {
    page.ConnectTcp();
    ASSERT_NE(page.Link, nullptr);
    const std::string title = Tab().Title;
    fs.pause.Waits.clear();
    unit.ClearReceivedCommands();
    // Unlike Disconnect, this sends LC 0 and drops the link but leaves IsConnected and the title
    // as they were.
    page.SwitchOffAndDisconnect();
    EXPECT_EQ(page.Link, nullptr);
    EXPECT_EQ(unit.ReceivedCommands(), std::vector<std::string>{"LC 0"});
    EXPECT_EQ(Tab().Title, title);
    EXPECT_EQ(page.IsConnected, 1);
    // The session's own close makes the one 300 ms pause.
    EXPECT_EQ(fs.pause.Waits, std::vector<int>{300});
}

TEST_F(TcpConnection, TheNetworkNamesTheAddressOfAKnownSerialNumber) {
    SimIdentity id = unit.Identity();
    id.SerialNumber = "9001";
    unit.SetIdentity(id);
    // A single fixed adapter bounds where the discovery enquiry is sent.
    fs.adapters = FixedNetworkAdapters({{"lo", 0x7F000001, 0xFF000000}});
    CLumatrelDlg lost(fs.Services());
    SimDiscovery responder(unit, fs.discoveryPort);
    lost.SerNr = "9001";
    lost.IpAdr = "127.0.0.99";
    lost.RefreshIpBySerial();
    EXPECT_EQ(lost.IpAdr, "127.0.0.1");
    EXPECT_EQ(responder.Enquiries(), 1);

    lost.IpAdr = "127.0.0.99";
    // With ManualIp set, or later with no serial number, no enquiry is made and the address stays;
    // the enquiry count remains at one.
    lost.ManualIp = true;
    lost.RefreshIpBySerial();
    EXPECT_EQ(lost.IpAdr, "127.0.0.99");
    lost.ManualIp = false;
    lost.SerNr = "";
    lost.RefreshIpBySerial();
    EXPECT_EQ(lost.IpAdr, "127.0.0.99");
    EXPECT_EQ(responder.Enquiries(), 1);
}

// A serial port is held while a link has it open: once disconnected, a new link opens it.
TEST_F(SerialConnection, DisconnectGivesThePortBack) {
    page.ConnectRs232();
    ASSERT_NE(page.Link, nullptr);
    page.DisconnectRs232();
    ASSERT_EQ(page.Link, nullptr);
    // A second serial object opens the same slave path at 115200 only if the page's link let the
    // port go; m_strMessage tells why an open failed.
    CRKM5Serio again;
    EXPECT_EQ(again.Open(port.SlavePath(), 115200), 0) << again.m_strMessage;
}

TEST_F(SerialConnection, ConnectingOverTheOtherInterfaceClosesTheSerialLinkFirst) {
    page.ConnectRs232();
    ASSERT_NE(page.Link, nullptr);
    page.Controls.LogEntries.clear();
    page.IpAdr = "127.0.0.1";
    // Nothing listens on port 1, so the TCP open fails after the serial link has been closed,
    // leaving no link of either kind.
    page.IpPort = 1; // nothing listens there
    page.ConnectTcp();
    EXPECT_EQ(page.Link, nullptr);
    EXPECT_EQ(page.SerialLink(), nullptr);
    ASSERT_GE(Log().size(), 3u);
    EXPECT_EQ(Log()[1], ">> Closing existing connection...");
    EXPECT_EQ(Log()[2], ">> Timer reading temperature and Voltage is stopped");
    EXPECT_EQ(system.ChannelMap.UsedCount(), 0);
}

// Whatever made the page connected before, a connect whose open fails leaves it not
// connected: flag, tab image and title, the page's texts and the monitoring timers.
TYPED_TEST(Connection, AReconnectWhoseOpenFailsLeavesThePageNotConnected) {
    using T = TypeParam;
    struct Row {
        const char* name;
        bool switchOffFirst; // the link is gone already, only the flag says connected
    };
    for (const Row& row : {Row{"connected", false}, Row{"switched off at the end", true}}) {
        SCOPED_TRACE(row.name);
        PageRig<T> rig;
        CLumatrelDlg& page = rig.page;
        rig.PointAtUnit();
        T::Connect(page);
        ASSERT_NE(page.Link, nullptr);
        ASSERT_EQ(rig.Tab().Image, 1);
        ASSERT_TRUE(page.MonitorTimerRunning(1));
        // This drops the link but leaves IsConnected at 1, the stale state that the failed
        // reconnect must still clear.
        if (row.switchOffFirst) {
            page.SwitchOffAndDisconnect();
            ASSERT_EQ(page.IsConnected, 1);
        }
        T::PointNowhere(page);
        // From here on the log holds only what the failed connect adds.
        const std::size_t from = rig.LogSize();
        T::Connect(page);
        EXPECT_EQ(page.Link, nullptr);
        EXPECT_EQ(page.IsConnected, 0);
        EXPECT_EQ(rig.Tab().Image, 0);
        EXPECT_EQ(rig.Tab().Title, T::DisconnectedTitle);
        EXPECT_EQ(page.InterfaceText, "");
        EXPECT_EQ(page.StatusText, "");
        EXPECT_EQ(page.Controls.Status, "");
        // The failed connect must stop all three monitoring timers.
        for (int id : {1, 2, 3}) {
            EXPECT_FALSE(page.MonitorTimerRunning(id)) << "timer " << id;
        }
        const std::vector<std::string> log = rig.LogSince(from);
        ASSERT_GE(log.size(), 2u);
        // The failed connect ends with the reset's closing separator line.
        EXPECT_EQ(log.back(), "     ------------------------------");
        EXPECT_EQ(rig.system.ChannelMap.UsedCount(), 0);
    }
}
