#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

struct OutboundMessage {
    std::string Topic;
    std::string Payload;
    int Qos = 1;
    bool Retain = false;
};

// What waits to go to the broker, bounded in every part. Readings are kept per unit, the
// oldest dropped when a unit's share is full; each unit's state is kept once, its latest;
// events (log lines, command results) share one bound. A message taken for sending stays
// until the broker acknowledged it, so that a connection lost on the way sends it again.
// Readings go first, in the order they were added, then states, then events.
// Not thread-safe: its owner locks.
class OutboundQueue {
public:
    struct Limits {
        // 30 minutes of a poll every 3 s.
        std::size_t ReadingsPerUnit = 600;
        std::size_t Events = 2000;
    };
    OutboundQueue() = default;
    explicit OutboundQueue(Limits limits) : m_limits(limits) {}

    void AddReading(const std::string& unit, OutboundMessage message);
    void SetState(OutboundMessage message);
    void AddEvent(OutboundMessage message);

    struct Taken {
        std::uint64_t Id = 0;
        OutboundMessage Message;
    };
    // The next message not yet taken, now counted as on its way.
    std::optional<Taken> Take();
    // The broker has the message: it goes.
    void Acknowledge(std::uint64_t id);
    // The connection went: every message on its way waits to be sent again, in its place.
    void ReturnUnacknowledged();

    std::size_t WaitingReadings() const;
    std::size_t Size() const;
    std::uint64_t DroppedReadings() const { return m_droppedReadings; }
    std::uint64_t DroppedEvents() const { return m_droppedEvents; }

private:
    struct Entry {
        std::uint64_t Id = 0;
        OutboundMessage Message;
    };
    // The first Taken entries are on their way; the rest wait.
    struct Fifo {
        std::deque<Entry> Entries;
        std::size_t Taken = 0;
    };
    struct StateSlot {
        OutboundMessage Message;
        bool Waiting = false;
        std::uint64_t TakenId = 0;
        std::uint64_t Order = 0;
    };
    void Push(Fifo& fifo, OutboundMessage message, std::size_t bound, std::uint64_t& dropped);
    static bool Remove(Fifo& fifo, std::uint64_t id);

    Limits m_limits;
    std::uint64_t m_nextId = 1;
    std::map<std::string, Fifo> m_readings;
    std::map<std::string, StateSlot> m_states;
    Fifo m_events;
    std::uint64_t m_droppedReadings = 0;
    std::uint64_t m_droppedEvents = 0;
};
