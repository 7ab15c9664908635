#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

// A request taken from a unit's "cmd" topic, checked for its form only: what the unit accepts
// (a module's current range) is the page's to check, as it is for the window's controls.
//   {"id": "7", "op": "current", "channel": "B", "mA": 800}
//   {"id": "8", "op": "switch", "channel": "A", "on": true}
//   {"id": "9", "op": "mode", "mode": 2}
//   {"id": "10", "op": "command", "line": "TE"}
struct CurrentRequest {
    int Channel = 0; // 0 to 3 for A to D
    std::int32_t Milliamps = 0;
};
struct SwitchRequest {
    int Channel = 0;
    bool On = false;
};
struct ModeRequest {
    std::int32_t Mode = 0; // 0 bulb, 1 command, 2 PWM, 3 analog
};
struct CommandLineRequest {
    std::string Line;
};

struct CommandRequest {
    std::string Id;
    std::string Op;
    std::variant<CurrentRequest, SwitchRequest, ModeRequest, CommandLineRequest> Action;
};

// A request that cannot be run: its id and op where they could be read, and why.
struct RequestError {
    std::string Id;
    std::string Op;
    std::string Error;
};

// The largest request body taken; a larger one is refused unread.
inline constexpr std::size_t kMaxRequestBytes = 4096;
// The largest current a request may name before the page checks the module's range; it keeps
// the number within what the page's current box holds.
inline constexpr std::int32_t kMaxRequestMilliamps = 1000000;

std::variant<CommandRequest, RequestError> ParseCommandRequest(std::string_view payload);
