/*
 * Checks OutboundQueue's send order: readings go first-in first-out across units, then the newest
 * state of each topic, then events. It also checks that ids which are taken but never acknowledged
 * go back in their place, and that per-unit and event limits drop the oldest entries and count
 * them. A last test reads broker URLs with ParseBrokerUrl.
 */
#include "telemetry/OutboundQueue.h"
#include "telemetry/BrokerSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

OutboundMessage Message(const std::string& topic, const std::string& payload) {
    // Only topic and payload vary between messages; the other two fields are always 1 and false.
    return OutboundMessage{topic, payload, 1, false};
}

// Drains the queue until Take returns nothing, optionally keeping each taken id for Acknowledge.
std::vector<std::string> TakeAll(OutboundQueue& queue, std::vector<std::uint64_t>* ids = nullptr) {
    std::vector<std::string> payloads;
    while (auto taken = queue.Take()) {
        payloads.push_back(taken->Message.Payload);
        if (ids != nullptr) {
            ids->push_back(taken->Id);
        }
    }
    return payloads;
}

TEST(OutboundQueue, ReadingsGoInOrderThenStatesThenEvents) {
    OutboundQueue queue;
    queue.AddEvent(Message("log", "e1"));
    queue.AddReading("u1", Message("r1", "a1"));
    queue.SetState(Message("s1", "old"));
    queue.AddReading("u2", Message("r2", "b1"));
    // A second state on topic "s1" replaces the first, so only "new" is ever sent.
    queue.SetState(Message("s1", "new"));
    queue.AddReading("u1", Message("r1", "a2"));
    EXPECT_EQ(TakeAll(queue), (std::vector<std::string>{"a1", "b1", "a2", "new", "e1"}));
}

TEST(OutboundQueue, WhatWasNotAcknowledgedIsSentAgainInItsPlace) {
    OutboundQueue queue;
    for (const char* p : {"a1", "a2", "a3"}) {
        queue.AddReading("u1", Message("r1", p));
    }
    queue.SetState(Message("s1", "state"));
    std::vector<std::uint64_t> ids;
    EXPECT_EQ(TakeAll(queue, &ids).size(), 4u);
    // a1 and a3 are acknowledged; a2 and the state are not. After the return, a2 goes out ahead of
    // the newer a4, and the state still comes after the readings.
    queue.Acknowledge(ids[0]);
    queue.Acknowledge(ids[2]);
    queue.AddReading("u1", Message("r1", "a4"));
    queue.ReturnUnacknowledged();
    EXPECT_EQ(TakeAll(queue), (std::vector<std::string>{"a2", "a4", "state"}));
}

TEST(OutboundQueue, EachUnitKeepsItsNewestReadingsUpToItsShare) {
    OutboundQueue::Limits limits;
    limits.ReadingsPerUnit = 3;
    limits.Events = 2;
    // With 3 readings per unit, "busy" keeps b3 to b5 and drops 2, while "quiet" keeps its own
    // share; with room for 2 events, e1 is dropped. That leaves 3 + 1 = 4 readings waiting.
    OutboundQueue queue(limits);
    for (int i = 1; i <= 5; ++i) {
        queue.AddReading("busy", Message("r", "b" + std::to_string(i)));
    }
    queue.AddReading("quiet", Message("r", "q1"));
    for (int i = 1; i <= 3; ++i) {
        queue.AddEvent(Message("log", "e" + std::to_string(i)));
    }
    EXPECT_EQ(queue.DroppedReadings(), 2u);
    EXPECT_EQ(queue.DroppedEvents(), 1u);
    EXPECT_EQ(queue.WaitingReadings(), 4u);
    EXPECT_EQ(TakeAll(queue), (std::vector<std::string>{"b3", "b4", "b5", "q1", "e2", "e3"}));
}

TEST(OutboundQueue, TenMinutesOfPollsFitAUnitsShare) {
    // A poll every 3 s.
    EXPECT_GE(OutboundQueue::Limits{}.ReadingsPerUnit, 10u * 60u / 3u);
}

TEST(BrokerUrl, ReadsHostPortAndScheme) {
    struct Row {
        const char* name;
        const char* url;
        bool ok;
        const char* host;
        int port;
        bool tls;
    };
    // Default ports are 1883 for mqtt and 8883 for mqtts, IPv6 brackets are stripped, a single
    // trailing slash is allowed but a path is not, and a port must lie in 1 to 65535.
    const Row rows[] = {
        {"plain_default_port", "mqtt://broker.plant", true, "broker.plant", 1883, false},
        {"tls_default_port", "mqtts://broker.plant", true, "broker.plant", 8883, true},
        {"port_given", "mqtt://127.0.0.1:18830", true, "127.0.0.1", 18830, false},
        {"ipv6", "mqtt://[::1]:1884", true, "::1", 1884, false},
        {"trailing_slash", "mqtts://h:8884/", true, "h", 8884, true},
        {"other_scheme", "http://h", false, "", 0, false},
        {"no_scheme", "h:1883", false, "", 0, false},
        {"no_host", "mqtt://:1883", false, "", 0, false},
        {"port_zero", "mqtt://h:0", false, "", 0, false},
        {"port_too_big", "mqtt://h:65536", false, "", 0, false},
        {"port_not_number", "mqtt://h:x", false, "", 0, false},
        {"path", "mqtt://h/x", false, "", 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string error;
        const auto address = ParseBrokerUrl(row.url, error);
        ASSERT_EQ(address.has_value(), row.ok) << error;
        if (row.ok) {
            EXPECT_EQ(address->Host, row.host);
            EXPECT_EQ(address->Port, row.port);
            EXPECT_EQ(address->Tls, row.tls);
        } else {
            // A refused URL always comes with an error text.
            EXPECT_FALSE(error.empty());
        }
    }
}

} // namespace
