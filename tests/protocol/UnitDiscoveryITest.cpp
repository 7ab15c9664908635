/*
 * Integration tests of UnitDiscovery against simulated units on loopback. Each SimDiscovery
 * answers enquiries on a free UDP port at a loopback broadcast address. FixedNetworkAdapters makes
 * the discovery see only the adapters given, so each adapter's subnet decides which simulated unit
 * hears it. The tests check the found table, the listed lines, the report of an address held by
 * more than one serial number, and the connected state while a TCP session to the unit's
 * SimTcpServer is open.
 */
#include "SimDiscovery.h"
#include "SimTcpServer.h"
#include "SimUnit.h"
#include "platform/NetworkAdapters.h"
#include "platform/UniqueFd.h"
#include "protocol/UnitDiscovery.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

NetworkAdapter Loopback(std::uint32_t address, std::uint32_t mask) {
    return {"lo", address, mask};
}

// sim is made before responder, which is given a reference to it. Members are destroyed in reverse
// order, so the responder is gone before its unit.
struct Unit {
    Unit(const std::string& serial, const std::string& address, std::uint16_t port,
         const std::string& listen) {
        SimIdentity id;
        id.SerialNumber = serial;
        id.IpAddress = address;
        sim = std::make_unique<SimUnit>(id);
        responder = std::make_unique<SimDiscovery>(*sim, port, listen);
    }
    std::unique_ptr<SimUnit> sim;
    std::unique_ptr<SimDiscovery> responder;
};

} // namespace

TEST(Discovery, FindsAUnitOnTheLoopbackNetwork) {
    const std::uint16_t port = FreeUdpPort();
    Unit unit("04711", "127.0.0.1", port, "127.255.255.255");
    FixedNetworkAdapters adapters({Loopback(0x7F000001, 0xFF000000)});
    UnitDiscovery discovery(adapters, port);
    std::vector<std::string> lines;
    discovery.OnListLine = [&](const std::string& line) { lines.push_back(line); };

    FoundUnits found;
    std::string report;
    // false here goes with no address held twice, yet the report still carries its heading. With 1
    // as the second argument, the address and the list line end in a carriage return, and found[1]
    // stays empty.
    EXPECT_FALSE(discovery.DiscoverUnits(found, 1, report));
    EXPECT_EQ(found[0].SerNr, "04711");
    EXPECT_EQ(found[0].Address, "127.0.0.1\r");
    EXPECT_EQ(found[1].SerNr, "");
    EXPECT_EQ(lines, std::vector<std::string>{"04711  -  127.0.0.1\r  -  not connected"});
    EXPECT_EQ(report, "Error Ip-Adresse exists multiple times:");
}

TEST(Discovery, AUnitSeenOnTwoAdaptersIsListedOnce) {
    const std::uint16_t port = FreeUdpPort();
    Unit unit("500", "127.0.0.1", port, "127.255.255.255");
    FixedNetworkAdapters adapters(
        {Loopback(0x7F000001, 0xFF000000), Loopback(0x7F000001, 0xFF000000)});
    UnitDiscovery discovery(adapters, port);
    FoundUnits found;
    std::string report;
    discovery.DiscoverUnits(found, 0, report);
    // Both adapters reach the one responder, which counts two enquiries, but the two answers share
    // serial and address and count once.
    EXPECT_EQ(unit.responder->Enquiries(), 2);
    EXPECT_EQ(discovery.FoundCount, 1);
    EXPECT_EQ(found[0].Address, "127.0.0.1");
}

TEST(Discovery, TwoUnitsWithOneAddressAreBothListedAndReported) {
    const std::uint16_t port = FreeUdpPort();
    // One unit behind each adapter, so the answers arrive in adapter order.
    Unit first("111", "192.168.1.20", port, "127.1.255.255");
    Unit second("222", "192.168.1.20", port, "127.2.255.255");
    FixedNetworkAdapters adapters(
        {Loopback(0x7F010001, 0xFFFF0000), Loopback(0x7F020001, 0xFFFF0000)});
    UnitDiscovery discovery(adapters, port);
    FoundUnits found;
    std::string report;
    EXPECT_TRUE(discovery.DiscoverUnits(found, 0, report));
    EXPECT_EQ(found[0].SerNr, "111");
    EXPECT_EQ(found[1].SerNr, "222");
    // The report names the later answer first, so 222 is SerNr1 though found lists 111 first.
    EXPECT_EQ(report, "Error Ip-Adresse exists multiple times:\nIp-Adr:192.168.1.20\n"
                      "    --> SerNr1 : 222\n    --> SerNr2 : 111");
}

TEST(Discovery, NoAdaptersOrAnInvalidBroadcastFindNothing) {
    FixedNetworkAdapters none({});
    UnitDiscovery discovery(none, FreeUdpPort());
    FoundUnits found;
    // The stale entry shows that DiscoverUnits clears the table even when there is no adapter.
    found[0] = {"stale", "stale"};
    std::string report;
    EXPECT_FALSE(discovery.DiscoverUnits(found, 1, report));
    EXPECT_EQ(found[0].SerNr, "");
    // A broadcast text that is no address enquires nowhere and adds nothing.
    discovery.EnquireOnAdapter("not an address", 1);
    EXPECT_EQ(discovery.FoundCount, 0);
}

TEST(Discovery, AUnitReportsItselfConnectedWhileATelnetSessionWithItIsInProgress) {
    const std::uint16_t port = FreeUdpPort();
    Unit unit("04712", "127.0.0.1", port, "127.255.255.255");
    SimTcpServer server(*unit.sim);
    FixedNetworkAdapters adapters({Loopback(0x7F000001, 0xFF000000)});
    // A fresh discovery on each call, so each step sees only its own list lines.
    auto listed = [&] {
        UnitDiscovery discovery(adapters, port);
        std::vector<std::string> lines;
        discovery.OnListLine = [&](const std::string& line) { lines.push_back(line); };
        FoundUnits found;
        std::string report;
        discovery.DiscoverUnits(found, 1, report);
        return lines;
    };
    // Waits (a few seconds at most) until the unit's session state is as wanted.
    auto settle = [&](bool inSession) {
        // 500 tries of 10 ms bound the wait at about 5 s.
        for (int i = 0; i < 500 && unit.sim->InSession() != inSession; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return unit.sim->InSession() == inSession;
    };
    UniqueFd client;
    struct Step {
        const char* Name;
        std::function<void()> Act;
        bool InSession;
        const char* Line;
    };
    // The steps run in order and share client: the second connects it, and the third closes it
    // through Reset, which ends the session.
    const Step steps[] = {
        {"BeforeAnySession", [] {}, false, "04712  -  127.0.0.1\r  -  not connected"},
        {"WhileASessionIsOpen",
         [&] {
             client.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
             sockaddr_in address{};
             address.sin_family = AF_INET;
             address.sin_port = htons(server.Port());
             address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
             ASSERT_EQ(::connect(client.Get(), reinterpret_cast<const sockaddr*>(&address),
                                 sizeof address),
                       0);
         },
         true, "04712  -  127.0.0.1\r  -  already connected"},
        {"AfterTheSessionEnded", [&] { client.Reset(); }, false,
         "04712  -  127.0.0.1\r  -  not connected"},
    };
    for (const Step& step : steps) {
        step.Act();
        ASSERT_TRUE(settle(step.InSession)) << step.Name;
        EXPECT_EQ(listed(), std::vector<std::string>{step.Line}) << step.Name;
    }
}
