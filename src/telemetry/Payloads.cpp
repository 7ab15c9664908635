/*
 * Builds the JSON bodies of state, readings, log and command-result messages with nlohmann::json.
 * Readings pass through FormatReading and back to double so that each number keeps its short form.
 * ChangedStatePayload keeps the caller's last state body, without its time, so that a state is
 * published only when something beside its time changed.
 */
#include "telemetry/Payloads.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <initializer_list>

namespace {

using nlohmann::json;

std::string Dump(const json& value) {
    // -1 gives compact text, and the replace handler writes U+FFFD for invalid UTF-8 instead of
    // throwing.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A reading as the number its shortest text says, so that 21.3 is sent as 21.3 and not as the
// float's longer double value; null when not read.
json JsonReading(float value) {
    const std::string text = FormatReading(value);
    if (text.empty()) {
        return nullptr;
    }
    double number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must parse as a finite number; anything else gives null rather than a wrong
    // value.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(number)) {
        return nullptr;
    }
    return number;
}

constexpr const char* kChannelNames[4] = {"A", "B", "C", "D"};

} // namespace

std::string StatePayload(const UnitState& state, bool withTime) {
    json channels = json::array();
    // All four channels get the same keys, with an absent value written as null.
    for (std::size_t c = 0; c < state.Channels.size(); ++c) {
        const ChannelState& channel = state.Channels[c];
        json entry = json::object();
        entry["channel"] = kChannelNames[c];
        entry["set_mA"] = channel.SetMilliamps ? json(*channel.SetMilliamps) : json(nullptr);
        entry["actual_mA"] =
            channel.ActualMilliamps ? JsonReading(*channel.ActualMilliamps) : json(nullptr);
        entry["on"] = channel.On ? json(*channel.On) : json(nullptr);
        entry["tessel_serial"] = channel.TesselSerial;
        channels.push_back(std::move(entry));
    }
    json body = json::object();
    body["unit"] = state.Unit;
    body["serial"] = state.Serial;
    body["connection"] = state.Connection;
    body["interface"] = state.Interface;
    body["address"] = state.Address;
    // attempt and retry_in_s appear only while a retry is scheduled.
    if (state.RetryInSeconds) {
        body["attempt"] = state.Attempt;
        body["retry_in_s"] = *state.RetryInSeconds;
    }
    body["mode"] = state.Mode;
    body["mode_text"] = state.ModeText;
    body["channels"] = std::move(channels);
    body["error_code"] = state.ErrorCode ? json(*state.ErrorCode) : json(nullptr);
    body["error_text"] = state.ErrorText;
    body["commands"] = state.Commands;
    if (withTime) {
        body["time"] = FormatUtcTime(state.TimeMs);
    }
    return Dump(body);
}

std::optional<std::string> ChangedStatePayload(UnitState state, std::int64_t nowMs,
                                               std::string& last) {
    // The time is stamped only after comparing, so last never holds one.
    std::string comparable = StatePayload(state, false);
    if (comparable == last) {
        return std::nullopt;
    }
    // last changes only on a change, so the next call compares against this state.
    last = std::move(comparable);
    state.TimeMs = nowMs;
    return StatePayload(state);
}

std::string ReadingsPayload(std::int64_t timeMs, const ReadingRow& row) {
    json body = json::object();
    body["time"] = FormatUtcTime(timeMs);
    for (int i = 0; i < kQuantityCount; ++i) {
        const auto quantity = static_cast<Quantity>(i);
        // Every polled quantity appears, as null when not read, so the keys stay the same from
        // poll to poll.
        if (!IsPolled(GroupOf(quantity))) {
            continue;
        }
        body[QuantityColumnName(quantity)] = JsonReading(row.Values[static_cast<std::size_t>(i)]);
    }
    return Dump(body);
}

std::string LogPayload(std::int64_t timeMs, std::string_view line) {
    json body = json::object();
    body["time"] = FormatUtcTime(timeMs);
    body["line"] = std::string(line);
    return Dump(body);
}

std::string CommandResultPayload(const CommandResult& result) {
    json body = json::object();
    body["id"] = result.Id;
    body["op"] = result.Op;
    body["ok"] = result.Ok;
    // error is null on success, and the reply is sent either way.
    body["error"] = result.Ok ? json(nullptr) : json(result.Error);
    body["reply"] = result.Reply;
    body["time"] = FormatUtcTime(result.TimeMs);
    return Dump(body);
}
