/*
 * Turns one JSON request body into a CommandRequest, or into a RequestError with a reason for the
 * sender. Size is checked before parsing, then the body's shape, then "id" and "op". These two are
 * copied into the error as soon as they are read, so a later failure still names them. Each op
 * then checks its own fields through helpers that refuse a wrong JSON type instead of converting
 * it, and only form and range are checked.
 */
#include "telemetry/CommandRequest.h"

#include "unit/CLumatrelDlg.h"

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// A channel letter "A" to "D" as 0 to 3; -1 for anything else.
int ChannelOf(const json& value) {
    if (!value.is_string()) {
        return -1;
    }
    const std::string& text = value.get_ref<const std::string&>();
    if (text.size() != 1 || text[0] < 'A' || text[0] > 'D') {
        return -1;
    }
    return text[0] - 'A';
}

// Reads an integral JSON number within [low, high] into out; floats such as 800.0, strings and
// booleans are refused. An unsigned value above high becomes high + 1, so it fails the range check
// instead of wrapping when cast to a signed number.
bool WholeNumber(const json& value, std::int64_t low, std::int64_t high, std::int64_t& out) {
    if (value.is_number_integer()) {
        const std::int64_t n = value.is_number_unsigned()
                                   ? (value.get<std::uint64_t>() > static_cast<std::uint64_t>(high)
                                          ? high + 1
                                          : static_cast<std::int64_t>(value.get<std::uint64_t>()))
                                   : value.get<std::int64_t>();
        if (n < low || n > high) {
            return false;
        }
        out = n;
        return true;
    }
    return false;
}

} // namespace

std::variant<CommandRequest, RequestError> ParseCommandRequest(std::string_view payload) {
    RequestError error;
    if (payload.size() > kMaxRequestBytes) {
        error.Error = "request too large: " + std::to_string(payload.size()) + " bytes, at most " +
                      std::to_string(kMaxRequestBytes);
        return error;
    }
    // With exceptions turned off, malformed text gives a discarded value instead of throwing.
    const json body = json::parse(payload.begin(), payload.end(), nullptr, false);
    if (body.is_discarded()) {
        error.Error = "request is not JSON";
        return error;
    }
    if (!body.is_object()) {
        error.Error = "request is not a JSON object";
        return error;
    }
    const auto id = body.find("id");
    if (id != body.end()) {
        if (id->is_string()) {
            error.Id = id->get<std::string>();
        } else if (id->is_number_integer()) {
            // A numeric id is kept as its JSON text, so 7 becomes "7", the same form a string id
            // has.
            error.Id = id->dump();
        } else {
            error.Error = "\"id\" must be a string or a whole number";
            return error;
        }
    }
    const auto op = body.find("op");
    if (op == body.end() || !op->is_string()) {
        error.Error = "\"op\" missing: one of current, switch, mode, command";
        return error;
    }
    error.Op = op->get<std::string>();
    // Returns a pointer into body, valid as long as body lives; nullptr when the key is absent.
    auto field = [&](const char* name) -> const json* {
        const auto it = body.find(name);
        return it == body.end() ? nullptr : &*it;
    };
    // The empty CurrentRequest is a placeholder: every branch below either replaces Action or
    // returns an error.
    CommandRequest request{error.Id, error.Op, CurrentRequest{}};
    if (error.Op == "current" || error.Op == "switch") {
        const json* channel = field("channel");
        // A missing "channel" is refused with the same message as a wrong letter.
        const int c = channel != nullptr ? ChannelOf(*channel) : -1;
        if (c < 0) {
            error.Error = "\"channel\" must be one of \"A\", \"B\", \"C\", \"D\"";
            return error;
        }
        if (error.Op == "current") {
            const json* mA = field("mA");
            std::int64_t value = 0;
            // Example: {"mA": 800} gives 800, while {"mA": -1}, {"mA": 800.5} and {"mA": "800"}
            // all fail here.
            if (mA == nullptr || !WholeNumber(*mA, 0, kMaxRequestMilliamps, value)) {
                error.Error = "\"mA\" must be a whole number from 0 to " +
                              std::to_string(kMaxRequestMilliamps);
                return error;
            }
            request.Action = CurrentRequest{c, static_cast<std::int32_t>(value)};
        } else {
            const json* on = field("on");
            if (on == nullptr || !on->is_boolean()) {
                error.Error = "\"on\" must be true or false";
                return error;
            }
            request.Action = SwitchRequest{c, on->get<bool>()};
        }
    } else if (error.Op == "mode") {
        const json* mode = field("mode");
        std::int64_t value = 0;
        // Only 0 to 3 pass; {"mode": 2} gives ModeRequest{2}.
        if (mode == nullptr || !WholeNumber(*mode, 0, 3, value)) {
            error.Error = "\"mode\" must be 0 (bulb), 1 (command), 2 (PWM) or 3 (analog)";
            return error;
        }
        request.Action = ModeRequest{static_cast<std::int32_t>(value)};
    } else if (error.Op == "command") {
        const json* line = field("line");
        if (line == nullptr || !line->is_string() || line->get_ref<const std::string&>().empty()) {
            error.Error = "\"line\" must be a command text";
            return error;
        }
        const std::string& text = line->get_ref<const std::string&>();
        // An empty line was already refused above, so a line that passes holds 1 to
        // kMaxCommandLine characters.
        if (text.size() > CLumatrelDlg::kMaxCommandLine) {
            error.Error = "\"line\" longer than " + std::to_string(CLumatrelDlg::kMaxCommandLine) +
                          " characters";
            return error;
        }
        // One request is one command: a line end or another control character would frame
        // more than the line the request names.
        for (const char ch : text) {
            // The cast keeps bytes of 0x80 and above, as in UTF-8 text, from reading as negative;
            // only ASCII control codes and DEL fail.
            if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) {
                error.Error = "\"line\" holds a control character";
                return error;
            }
        }
        request.Action = CommandLineRequest{text};
    } else {
        error.Error = "unknown op \"" + error.Op + "\": one of current, switch, mode, command";
        return error;
    }
    return request;
}
