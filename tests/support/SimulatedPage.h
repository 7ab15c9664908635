#pragma once

#include "SimSerialPort.h"
#include "SimTcpServer.h"
#include "SimUnit.h"
#include "link/CRKM5Serio.h"
#include "link/CRKM5Tcpio.h"
#include "platform/FormatSystemError.h"
#include "support/Fakes.h"
#include "support/LogLines.h"
#include "support/ScriptedPeer.h"
#include "system/CTabDlg.h"
#include "unit/CLumatrelDlg.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// The ways a rig's page reaches its unit. Each names the far end the rig holds (a simulated
// unit behind its line, a scripted peer, or nothing), points a page at it, opens a link to it
// by hand, and holds the texts a page logs and shows for that transport.

// A simulated unit on loopback TCP.
struct Tcp {
    static constexpr const char* Name = "Tcp";
    static constexpr const char* Interface = "TCP";
    struct FarEnd {
        SimUnit unit;
        SimTcpServer server{unit};
    };

    // As the interface dialog leaves the page for a connect from its menu.
    static void PointAt(CLumatrelDlg& page, const FarEnd& end) {
        page.SelectedIf = Interface;
        page.IpAdr = "127.0.0.1";
        page.IpPort = end.server.Port();
    }
    // At an address where no unit answers.
    static void PointNowhere(CLumatrelDlg& page) { page.IpPort = UnusedLoopbackPort(); }
    static void Connect(CLumatrelDlg& page) { page.ConnectTcp(); }
    static void Disconnect(CLumatrelDlg& page) { page.DisconnectTcp(); }
    static const CRkmio* OwnLink(const CLumatrelDlg& page) { return page.TcpLink(); }
    static const CRkmio* OtherLink(const CLumatrelDlg& page) { return page.SerialLink(); }
    static testing::AssertionResult Open(FarEnd& end, CLumatrelDlg& page, Pause& pause) {
        auto tcp = std::make_shared<CRKM5Tcpio>(pause);
        if (tcp->Open("127.0.0.1", end.server.Port()) != 0) {
            return testing::AssertionFailure() << tcp->m_strMessage;
        }
        page.Link = std::move(tcp);
        end.unit.ClearReceivedCommands();
        return testing::AssertionSuccess();
    }

    // What a connect shows and logs.
    static std::string Address(const FarEnd&) { return "127.0.0.1"; }
    static std::vector<std::string> ConnectLog(const FarEnd& end) {
        return {">> Initiating connection to RKM5 via TCP(Telent) ...",
                ">> TCP connection opend sucessfully, Ip Addr 127.0.0.1, port Number " +
                    std::to_string(end.server.Port())};
    }
    static std::vector<std::string> FailedOpenLog(const CLumatrelDlg& page) {
        return {">> Initiating connection to RKM5 via TCP(Telent) ...",
                "++ Error -4018: Could not open RKM device, IP=127.0.0.1, Port=" +
                    std::to_string(page.IpPort),
                "++ Could not connect to RKM on 127.0.0.1, error code 111"};
    }
    // What a disconnect leaves: the tab's title, and the pauses made on the way.
    static constexpr const char* DisconnectedTitle = "RKM5:No.1\nTesselSerNr:";
    static std::vector<int> DisconnectPauses() { return {3000, 300}; }

    // What a link broken in the middle of a reply logs: the read that failed, then the line
    // of the exchange it broke (a command, a temperature or a voltage reading).
    static std::vector<std::string> ReadFailedLog(const FarEnd&) {
        return {"++ IO-Error -4008 thrown: GetResponse failed with error code 0"};
    }
    static constexpr const char* CommandLost = "  Exception: IO-error on Tcp interface";
    static constexpr const char* TemperatureLost =
        "  Exception: IO-error temperature monitoring on Tcp interface";
    static constexpr const char* VoltageLost =
        "   Exception: IO-error led voltage monitoring on Tcp interface";
};

// A simulated unit on a pseudo-terminal, reached as a serial port.
struct Serial {
    static constexpr const char* Name = "Serial";
    static constexpr const char* Interface = "RS232";
    struct FarEnd {
        SimUnit unit;
        SimSerialPort port{unit};
    };

    static void PointAt(CLumatrelDlg& page, const FarEnd& end) {
        page.SelectedIf = Interface;
        page.PortRs232 = end.port.SlavePath();
        page.Baudrate = 115200;
    }
    static void PointNowhere(CLumatrelDlg& page) { page.PortRs232 = kNoSuchPort; }
    static void Connect(CLumatrelDlg& page) { page.ConnectRs232(); }
    static void Disconnect(CLumatrelDlg& page) { page.DisconnectRs232(); }
    static const CRkmio* OwnLink(const CLumatrelDlg& page) { return page.SerialLink(); }
    static const CRkmio* OtherLink(const CLumatrelDlg& page) { return page.TcpLink(); }
    static testing::AssertionResult Open(FarEnd& end, CLumatrelDlg& page, Pause&) {
        auto serial = std::make_shared<CRKM5Serio>();
        if (serial->Open(end.port.SlavePath(), 115200) != 0) {
            return testing::AssertionFailure() << serial->m_strMessage;
        }
        page.Link = std::move(serial);
        end.unit.ClearReceivedCommands();
        return testing::AssertionSuccess();
    }

    static std::string Address(const FarEnd& end) { return end.port.SlavePath(); }
    static std::vector<std::string> ConnectLog(const FarEnd& end) {
        return {">> Initiating connection to RKM5 via RS232 ...",
                ">> Device " + end.port.SlavePath() + " opend sucessfully",
                ">> Connection to RKM5 via RS232 active..."};
    }
    static std::vector<std::string> FailedOpenLog(const CLumatrelDlg&) {
        return {">> Initiating connection to RKM5 via RS232 ...",
                std::string("++ Error -1001: Couldn't open port ") + kNoSuchPort,
                FormatSystemError(ENOENT)};
    }
    static constexpr const char* DisconnectedTitle = "RKM5: No.1\nTesselSerNr:";
    static std::vector<int> DisconnectPauses() { return {3000}; }

    static std::vector<std::string> ReadFailedLog(const FarEnd& end) {
        return {"++ Error -1012: Failed on ReadFile to " + end.port.SlavePath() +
                    ", num bytes written 0",
                FormatSystemError(EIO)};
    }
    static constexpr const char* CommandLost = "  Exception: IO-error on RS232 interface";
    static constexpr const char* TemperatureLost =
        "   Exception: IO-error on RS232 interface (Temperatuere monitoring)";
    static constexpr const char* VoltageLost =
        "   Exception: IO-error on RS232 interface (Voltage monitoring)";

    static constexpr const char* kNoSuchPort = "/dev/lumatrel-no-such-port";
};

// A loopback TCP peer that plays the bytes a test scripts, for what no simulated unit does.
struct Scripted {
    static constexpr const char* Name = "Scripted";
    struct FarEnd {
        // The peer plays steps to the link a test opens next.
        void Play(std::vector<ScriptedPeer::Step> steps) {
            peer = std::make_unique<ScriptedPeer>(std::move(steps));
        }
        std::unique_ptr<ScriptedPeer> peer;
    };

    static testing::AssertionResult Open(FarEnd& end, CLumatrelDlg& page, Pause& pause) {
        if (end.peer == nullptr) {
            return testing::AssertionFailure() << "no script to play";
        }
        auto tcp = std::make_shared<CRKM5Tcpio>(pause);
        if (tcp->Open("127.0.0.1", end.peer->Port()) != 0) {
            return testing::AssertionFailure() << tcp->m_strMessage;
        }
        page.Link = std::move(tcp);
        return testing::AssertionSuccess();
    }
};

// No unit at all: the page has no link to open.
struct Unlinked {
    static constexpr const char* Name = "Unlinked";
    struct FarEnd {};
};

// Names a typed test's instances after their transport ("Connection/Tcp.…").
struct TransportNames {
    template <class Transport> static std::string GetName(int) { return Transport::Name; }
};

// A unit page in the first tab of a system window that made it, that tab selected, with the
// transport's far end. The page's start-up line is cleared from its log, so that the log
// holds only what a test made happen. The far end is a base so that it outlives the window,
// whose pages close their links as it goes.
template <class Transport> class PageRig : public Transport::FarEnd {
public:
    PageRig() = default;
    PageRig(const PageRig&) = delete;
    PageRig& operator=(const PageRig&) = delete;

    // Points the page at the far end for a connect from its menu.
    void PointAtUnit() { Transport::PointAt(page, *this); }
    // Opens the page's link to the far end by hand, without the identification a connect
    // runs, so that the unit has received nothing when a test begins.
    testing::AssertionResult OpenLink() {
        testing::AssertionResult opened = Transport::Open(*this, page, fs.pause);
        if (opened) {
            page.IsConnected = 1;
        }
        return opened;
    }
    // Another page made by the window, in the next tab, which is selected.
    CLumatrelDlg& AddPage() { return Made(system.AddUnitPage()); }

    const std::vector<std::string>& Log() const { return page.Controls.LogEntries; }
    std::size_t LogSize() const { return Log().size(); }
    std::vector<std::string> LogSince(std::size_t from) const { return ::LogSince(page, from); }
    std::vector<std::string> LogFrom(const std::string& from) const {
        return ::LogFrom(page, from);
    }
    bool Logged(const std::string& line) const { return ::Logged(page, line); }
    const CibTabCtrl::Item& Tab() const { return system.TabCtrl.Items[0]; }

    FakeServices fs;
    CTabDlg system{fs.Services()};
    CLumatrelDlg& page = FirstPage();

private:
    // A window counts the one page its start-up would make before it has made it; the rig
    // skips the start-up, which reads the last configuration, and makes the page itself.
    CLumatrelDlg& FirstPage() {
        system.UnitCount = 0;
        return Made(system.AddUnitPage());
    }
    static CLumatrelDlg& Made(CLumatrelDlg* page) {
        if (page == nullptr) {
            throw std::logic_error("the system window made no page");
        }
        page->ClearLogWindow();
        return *page;
    }
};

// The rig over TCP as a fixture, its page named by serial number "10001".
class SimulatedPage : public PageRig<Tcp>, public ::testing::Test {
protected:
    SimulatedPage() { page.SerNr = "10001"; }

    void Connect() { ASSERT_TRUE(OpenLink()); }
};
