/*
 * Holds the state of one simulated unit behind a single mutex, so link threads calling Respond and
 * test threads changing state or faults never see a half-written value; every getter returns a
 * copy. Respond records each command, then answers from the queued replies if one matches and
 * otherwise hands the state to SimResponder. SetLayout builds the channel array. SetM35 derives
 * information part C from the limits the channels then hold, so it belongs after the layout and
 * any channel changes.
 */
#include "SimUnit.h"

#include <stdexcept>

#include "SimResponder.h"

SimUnit::SimUnit() : SimUnit(SimIdentity{}) {}

SimUnit::SimUnit(SimIdentity identity) {
    m_state.Identity = std::move(identity);
    // Every unit starts with four one-channel modules, numbered from SetLayout's default first
    // serial.
    SetLayout({1, 1, 1, 1});
}

std::string SimUnit::Respond(const std::string& command) {
    std::lock_guard lock(m_mutex);
    // The command is recorded even when a queued reply answers it.
    m_received.push_back(command);
    // The first queued entry for this exact command wins, so replies queued for one command go out
    // in queue order. A matched reply skips the responder and leaves m_state untouched.
    for (auto queued = m_queuedReplies.begin(); queued != m_queuedReplies.end(); ++queued) {
        if (queued->first == command) {
            std::string reply = std::move(queued->second);
            m_queuedReplies.erase(queued);
            return reply;
        }
    }
    return SimResponder::Respond(m_state, command);
}

SimFaults SimUnit::Faults() const {
    std::lock_guard lock(m_mutex);
    return m_faults;
}

void SimUnit::SetFaults(const SimFaults& faults) {
    std::lock_guard lock(m_mutex);
    m_faults = faults;
}

SimIdentity SimUnit::Identity() const {
    std::lock_guard lock(m_mutex);
    return m_state.Identity;
}

void SimUnit::SetIdentity(const SimIdentity& identity) {
    std::lock_guard lock(m_mutex);
    m_state.Identity = identity;
}

// Runs before the lock is taken; an index outside 0..3 throws std::out_of_range.
void SimUnit::CheckIndex(int index) {
    if (index < 0 || index >= 4) {
        throw std::out_of_range("SimUnit: channel index " + std::to_string(index));
    }
}

SimChannel SimUnit::Channel(int index) const {
    CheckIndex(index);
    std::lock_guard lock(m_mutex);
    return m_state.Channels[static_cast<std::size_t>(index)];
}

void SimUnit::SetChannel(int index, const SimChannel& channel) {
    CheckIndex(index);
    std::lock_guard lock(m_mutex);
    m_state.Channels[static_cast<std::size_t>(index)] = channel;
}

int SimUnit::OperatingMode() const {
    std::lock_guard lock(m_mutex);
    return m_state.OperatingMode;
}

void SimUnit::SetOperatingMode(int mode) {
    std::lock_guard lock(m_mutex);
    m_state.OperatingMode = mode;
}

int SimUnit::ErrorCode() const {
    std::lock_guard lock(m_mutex);
    return m_state.ErrorCode;
}

void SimUnit::SetErrorCode(int code) {
    std::lock_guard lock(m_mutex);
    m_state.ErrorCode = code;
}

void SimUnit::SetErrorReplyToken(const std::string& token) {
    std::lock_guard lock(m_mutex);
    m_state.ErrorReplyToken = token;
}

SimUnitState SimUnit::State() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

void SimUnit::SetLayout(const std::array<int, 4>& modulesPerChannel,
                        std::int32_t firstTesselSerNr) {
    for (int count : modulesPerChannel) {
        if (count < 0 || count > 4) {
            throw std::invalid_argument("SimUnit: modules per channel must be 0 to 4");
        }
    }
    // The array is built outside the lock and copied in at the end, so a reader sees either the
    // old layout or the whole new one.
    std::array<SimChannel, 4> channels;
    std::int32_t nextSerNr = firstTesselSerNr;
    const SimChannel* covering = nullptr; // the module that still spans the current channel
    int coveredUpTo = -1;
    // Example for {2,0,1,0} from 201: channel 0 gets 201 with count 2, covering channels 0 and 1.
    // Channel 1 reports 201 with count 0. Channel 2 gets 202 with count 1. Channel 3 lies past
    // coveredUpTo 2 and is free, with every value 0.
    for (std::size_t i = 0; i < channels.size(); ++i) {
        SimChannel& ch = channels[i];
        const int count = modulesPerChannel[i];
        if (count > 0) {
            ch.TesselSerNr = nextSerNr++;
            ch.ModuleCount = count;
            covering = &ch;
            coveredUpTo = static_cast<int>(i) + count - 1;
        } else if (covering != nullptr && static_cast<int>(i) <= coveredUpTo) {
            // One module on several channels carries one EEPROM, so every channel it spans
            // reports the same serial number and limits.
            ch.TesselSerNr = covering->TesselSerNr;
            // A covered channel keeps the default set-point and temperatures of a new SimChannel.
            ch.ModuleCount = 0;
            ch.CurrentMax = covering->CurrentMax;
            ch.CurrentMin = covering->CurrentMin;
        } else {
            ch.TesselSerNr = 0;
            ch.ModuleCount = 0;
            ch.CurrentMax = 0;
            ch.CurrentMin = 0;
            ch.Current = 0;
            ch.TesselTemp = 0;
        }
    }
    std::lock_guard lock(m_mutex);
    m_state.Channels = channels;
}

void SimUnit::SetM35(bool m35) {
    std::lock_guard lock(m_mutex);
    for (SimChannel& ch : m_state.Channels) {
        // Channels without a module always get zeros, and with m35 off every channel does.
        if (m35 && ch.TesselSerNr != 0) {
            // Limits at a reference of 1000 give back the module's own range.
            ch.InfoC = {ch.CurrentMax, ch.CurrentMin, 100, 100, 1000};
        } else {
            ch.InfoC = {0, 0, 0, 0, 0};
        }
    }
}

void SimUnit::SetDrift(int seed) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state.DriftSeed = seed;
    // DriftStep restarts at 0, so setting the same seed again repeats the same sequence of
    // readings.
    m_state.DriftStep = 0;
}

void SimUnit::ArmMakerText() {
    std::lock_guard lock(m_mutex);
    m_state.MakerTextPending = true;
}

void SimUnit::QueueReply(const std::string& command, const std::string& reply) {
    std::lock_guard lock(m_mutex);
    m_queuedReplies.emplace_back(command, reply);
}

std::vector<std::string> SimUnit::ReceivedCommands() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

void SimUnit::ClearReceivedCommands() {
    std::lock_guard lock(m_mutex);
    m_received.clear();
}

void SimUnit::SessionStarted() {
    std::lock_guard lock(m_mutex);
    // A counter rather than a flag, so InSession stays true while started sessions outnumber ended
    // ones.
    ++m_sessions;
}

void SimUnit::SessionEnded() {
    std::lock_guard lock(m_mutex);
    --m_sessions;
}

bool SimUnit::InSession() const {
    std::lock_guard lock(m_mutex);
    return m_sessions > 0;
}
