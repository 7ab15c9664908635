/*
 * Holds outgoing messages in per-unit reading FIFOs, one latest-state slot per topic and one event
 * FIFO, each stamped with an id from a single increasing counter. Take hands out the oldest
 * waiting message of the first part that has one and counts it as on its way. Acknowledge removes
 * it by id, and ReturnUnacknowledged makes every message on its way wait again.
 */
#include "telemetry/OutboundQueue.h"

#include <algorithm>

void OutboundQueue::Push(Fifo& fifo, OutboundMessage message, std::size_t bound,
                         std::uint64_t& dropped) {
    if (bound == 0) {
        ++dropped;
        return;
    }
    // Popping until below the bound leaves room for the push: bound 600 with 600 entries pops one
    // and ends back at 600.
    while (fifo.Entries.size() >= bound) {
        // The oldest goes, whether or not it is on its way: its acknowledgement then finds
        // nothing to remove.
        fifo.Entries.pop_front();
        // Taken entries sit at the front, so lowering the count keeps the boundary before the same
        // waiting entry.
        if (fifo.Taken > 0) {
            --fifo.Taken;
        }
        ++dropped;
    }
    fifo.Entries.push_back(Entry{m_nextId++, std::move(message)});
}

void OutboundQueue::AddReading(const std::string& unit, OutboundMessage message) {
    Push(m_readings[unit], std::move(message), m_limits.ReadingsPerUnit, m_droppedReadings);
}

void OutboundQueue::SetState(OutboundMessage message) {
    // A later state for a topic replaces the earlier one, and its new Order moves it behind states
    // set since.
    StateSlot& slot = m_states[message.Topic];
    slot.Message = std::move(message);
    slot.Waiting = true;
    slot.Order = m_nextId++;
}

void OutboundQueue::AddEvent(OutboundMessage message) {
    Push(m_events, std::move(message), m_limits.Events, m_droppedEvents);
}

std::optional<OutboundQueue::Taken> OutboundQueue::Take() {
    Fifo* oldest = nullptr;
    // Each FIFO's first untaken entry is its oldest waiting one, and the smallest id among them
    // wins: unit b's id 5 goes before unit a's id 7.
    for (auto& [unit, fifo] : m_readings) {
        if (fifo.Taken < fifo.Entries.size() &&
            (oldest == nullptr ||
             fifo.Entries[fifo.Taken].Id < oldest->Entries[oldest->Taken].Id)) {
            oldest = &fifo;
        }
    }
    if (oldest != nullptr) {
        const Entry& entry = oldest->Entries[oldest->Taken++];
        return Taken{entry.Id, entry.Message};
    }
    StateSlot* state = nullptr;
    for (auto& [topic, slot] : m_states) {
        if (slot.Waiting && (state == nullptr || slot.Order < state->Order)) {
            state = &slot;
        }
    }
    if (state != nullptr) {
        state->Waiting = false;
        // Each send gets a fresh id, so only the acknowledgement of the latest send clears
        // TakenId.
        state->TakenId = m_nextId++;
        return Taken{state->TakenId, state->Message};
    }
    if (m_events.Taken < m_events.Entries.size()) {
        const Entry& entry = m_events.Entries[m_events.Taken++];
        return Taken{entry.Id, entry.Message};
    }
    return std::nullopt;
}

bool OutboundQueue::Remove(Fifo& fifo, std::uint64_t id) {
    // Only the taken prefix is searched. Erasing there shrinks it by one, hence the decrement.
    const auto end = fifo.Entries.begin() + static_cast<std::ptrdiff_t>(fifo.Taken);
    const auto it = std::find_if(fifo.Entries.begin(), end,
                                 [id](const Entry& entry) { return entry.Id == id; });
    if (it == end) {
        return false;
    }
    fifo.Entries.erase(it);
    --fifo.Taken;
    return true;
}

void OutboundQueue::Acknowledge(std::uint64_t id) {
    // An id found nowhere, because the bound dropped its entry, changes nothing.
    for (auto it = m_readings.begin(); it != m_readings.end(); ++it) {
        if (Remove(it->second, id)) {
            return;
        }
    }
    for (auto& [topic, slot] : m_states) {
        if (slot.TakenId == id) {
            slot.TakenId = 0;
            return;
        }
    }
    Remove(m_events, id);
}

void OutboundQueue::ReturnUnacknowledged() {
    for (auto& [unit, fifo] : m_readings) {
        fifo.Taken = 0;
    }
    for (auto& [topic, slot] : m_states) {
        // A state replaced while on its way is resent as its newer message.
        if (slot.TakenId != 0) {
            slot.TakenId = 0;
            slot.Waiting = true;
        }
    }
    m_events.Taken = 0;
}

std::size_t OutboundQueue::WaitingReadings() const {
    std::size_t count = 0;
    for (const auto& [unit, fifo] : m_readings) {
        count += fifo.Entries.size();
    }
    return count;
}

std::size_t OutboundQueue::Size() const {
    std::size_t count = WaitingReadings() + m_events.Entries.size();
    for (const auto& [topic, slot] : m_states) {
        count += slot.Waiting ? 1 : 0;
    }
    return count;
}
