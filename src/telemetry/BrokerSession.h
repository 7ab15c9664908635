#pragma once

#include "telemetry/OutboundQueue.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Where a station's messages go. Every call is safe from any thread and returns at once: the
// session queues, sends when it is connected, and sends again what a lost connection left
// unacknowledged.
class BrokerSession {
public:
    virtual ~BrokerSession() = default;
    // A poll's readings of a unit (QoS 1, kept while the broker is away, in order).
    virtual void PublishReading(const std::string& unit, OutboundMessage message) = 0;
    // A unit's retained state: only the latest waits.
    virtual void PublishState(OutboundMessage message) = 0;
    // A log line or a command result.
    virtual void PublishEvent(OutboundMessage message) = 0;
};

// Where and how a session connects: "mqtt://HOST[:PORT]" (1883) or "mqtts://HOST[:PORT]"
// (8883, TLS).
struct BrokerAddress {
    std::string Host;
    int Port = 1883;
    bool Tls = false;
};
// The address, or none with error set.
std::optional<BrokerAddress> ParseBrokerUrl(const std::string& url, std::string& error);

struct BrokerSettings {
    BrokerAddress Address;
    std::string ClientId;
    std::string Username;
    std::string Password;
    // The CA certificates a TLS broker's certificate is checked against; empty: the system's.
    std::string CaFile;
    // "lumatrel/<station>/status": "online" retained on every connect, "offline" as the will
    // and at a clean stop; empty for none.
    std::string StatusTopic;
    int KeepAliveSeconds = 30;
    // The most messages on their way, unacknowledged, at one time.
    int MaxInFlight = 100;
    OutboundQueue::Limits Limits;
};

// What a session tells its owner, on the session's own thread: each line for the log, and each
// message taken on a topic the owner subscribed to.
struct BrokerHandlers {
    std::function<void(const std::string& line)> Log;
    std::function<void(const std::string& topic, const std::string& payload)> Message;
};
