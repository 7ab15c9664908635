#pragma once

#include "readings/ReadingsCsv.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The JSON bodies of the station's messages. Texts from a unit that are not UTF-8 are written
// with U+FFFD in place of the bytes that are not, so that a payload is always valid JSON.

// One channel of a unit's state.
struct ChannelState {
    std::optional<std::int32_t> SetMilliamps;
    // The current the unit last reported for the channel, none before it reported one.
    std::optional<float> ActualMilliamps;
    // The switch state the agent last sent; none when it is not known.
    std::optional<bool> On;
    std::string TesselSerial;
};

// What the retained state message of a unit holds.
struct UnitState {
    std::string Unit;
    // The serial number the unit reported, empty before it was identified.
    std::string Serial;
    // "connecting", "connected", "lost", "reconnecting" or "stopped".
    std::string Connection;
    // "TCP" or "RS232", and the address ("127.0.0.1:2323") or port ("/dev/ttyUSB0@115200").
    std::string Interface;
    std::string Address;
    // While reconnecting: the number of the next try and the seconds until it.
    int Attempt = 0;
    std::optional<int> RetryInSeconds;
    std::int32_t Mode = 1;
    std::string ModeText;
    std::array<ChannelState, 4> Channels;
    std::optional<std::int32_t> ErrorCode;
    std::string ErrorText;
    // Whether the agent takes requests on the unit's "cmd" topic.
    bool Commands = false;
    std::int64_t TimeMs = 0;
};

// The state as JSON. Two states that differ only in their time give the same
// StatePayload(state, false), so that a change is seen by comparing them.
std::string StatePayload(const UnitState& state, bool withTime = true);
// The state's payload with the time nowMs when it differs, time aside, from the state last
// published, whose StatePayload(state, false) last holds and then takes over; none when alike.
std::optional<std::string> ChangedStatePayload(UnitState state, std::int64_t nowMs,
                                               std::string& last);

// One poll's readings: "time", then every polled quantity under its CSV column name
// ("controller_temperature_A" ... "analog_voltage", "error_code"), null when not read.
std::string ReadingsPayload(std::int64_t timeMs, const ReadingRow& row);

// One line of a unit's log with its time.
std::string LogPayload(std::int64_t timeMs, std::string_view line);

// The answer to a command request.
struct CommandResult {
    std::string Id;
    std::string Op;
    bool Ok = false;
    std::string Error;
    // What the unit's log took in while the request ran: the command sent and the reply.
    std::string Reply;
    std::int64_t TimeMs = 0;
};
std::string CommandResultPayload(const CommandResult& result);
