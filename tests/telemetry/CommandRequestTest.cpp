/*
 * Checks ParseCommandRequest, which returns either a CommandRequest or a RequestError. Refused
 * payloads must give a reason containing a known part and must echo the request's id whenever it
 * could be read. Accepted payloads sit at the edges of each op's bounds, and a last test reads
 * back the fields each op carries.
 */
#include "telemetry/CommandRequest.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace {

// errorPart need only appear somewhere in the error text; id is the id the error must carry, empty
// where the payload was not read or its id was no string or number.
struct Refused {
    const char* name;
    std::string payload;
    const char* errorPart;
    const char* id;
};

TEST(CommandRequest, RefusesMalformedRequestsWithTheirReason) {
    // The id is read before the op and its fields are checked, so "no_op" still answers with "1".
    // Non-JSON, arrays, an object id and oversized bodies answer with an empty id.
    const Refused rows[] = {
        {"not_json", "set B to 800", "not JSON", ""},
        {"truncated_json", R"({"id":"1","op":"current")", "not JSON", ""},
        {"json_array", R"([1,2])", "not a JSON object", ""},
        {"no_op", R"({"id":"1"})", "\"op\" missing", "1"},
        {"unknown_op", R"({"id":"2","op":"reboot"})", "unknown op \"reboot\"", "2"},
        {"channel_z", R"({"id":"3","op":"current","channel":"Z","mA":800})", "\"channel\"", "3"},
        {"channel_lower_case", R"({"id":"3","op":"switch","channel":"b","on":true})", "\"channel\"",
         "3"},
        {"channel_number", R"({"id":"3","op":"current","channel":1,"mA":800})", "\"channel\"", "3"},
        {"milliamps_negative", R"({"id":"4","op":"current","channel":"B","mA":-1})", "\"mA\"", "4"},
        {"milliamps_beyond_box", R"({"id":"4","op":"current","channel":"B","mA":1000001})",
         "\"mA\"", "4"},
        {"milliamps_fraction", R"({"id":"4","op":"current","channel":"B","mA":800.5})", "\"mA\"",
         "4"},
        {"milliamps_text", R"({"id":"4","op":"current","channel":"B","mA":"800"})", "\"mA\"", "4"},
        {"milliamps_huge_unsigned",
         R"({"id":"4","op":"current","channel":"B","mA":18446744073709551615})", "\"mA\"", "4"},
        {"switch_without_state", R"({"id":"5","op":"switch","channel":"A"})", "\"on\"", "5"},
        {"mode_four", R"({"id":"6","op":"mode","mode":4})", "\"mode\"", "6"},
        {"command_empty", R"({"id":"7","op":"command","line":""})", "\"line\"", "7"},
        {"command_with_line_end", R"({"id":"7","op":"command","line":"TE\r\nLC 0"})",
         "control character", "7"},
        {"command_too_long",
         R"({"id":"7","op":"command","line":")" + std::string(512, 'X') + R"("})",
         "longer than 511", "7"},
        {"id_object", R"({"id":{},"op":"mode","mode":1})", "\"id\"", ""},
        {"too_large", std::string(kMaxRequestBytes + 1, ' '), "too large", ""},
    };
    for (const Refused& row : rows) {
        SCOPED_TRACE(row.name);
        const auto result = ParseCommandRequest(row.payload);
        ASSERT_TRUE(std::holds_alternative<RequestError>(result));
        const RequestError& error = std::get<RequestError>(result);
        EXPECT_NE(error.Error.find(row.errorPart), std::string::npos) << error.Error;
        EXPECT_EQ(error.Id, row.id);
    }
}

// Each row sits at an edge its refused twin crosses: mA 0 and 1000000, mode 3, a line of 511
// characters.
TEST(CommandRequest, TakesEveryOpWithinItsBounds) {
    struct Row {
        const char* name;
        std::string payload;
    };
    const Row rows[] = {
        {"current_lowest", R"({"id":"a","op":"current","channel":"A","mA":0})"},
        {"current_highest_box", R"({"id":"a","op":"current","channel":"D","mA":1000000})"},
        {"switch_on", R"({"id":"a","op":"switch","channel":"C","on":true})"},
        {"mode_analog", R"({"id":"a","op":"mode","mode":3})"},
        {"command_longest",
         R"({"id":"a","op":"command","line":")" + std::string(511, 'X') + R"("})"},
        {"largest_body",
         R"({"id":"a","op":"mode","mode":0})" + std::string(kMaxRequestBytes - 31, ' ')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Guards the row itself, so a later change to kMaxRequestBytes cannot quietly turn a
        // boundary case into an oversized one.
        ASSERT_LE(row.payload.size(), kMaxRequestBytes);
        const auto result = ParseCommandRequest(row.payload);
        ASSERT_TRUE(std::holds_alternative<CommandRequest>(result))
            << std::get<RequestError>(result).Error;
        EXPECT_EQ(std::get<CommandRequest>(result).Id, "a");
    }
}

TEST(CommandRequest, ReadsWhatEachOpNames) {
    // A numeric id is turned into its text "7", and channel "B" becomes index 1.
    const auto current = ParseCommandRequest(R"({"id":7,"op":"current","channel":"B","mA":800})");
    ASSERT_TRUE(std::holds_alternative<CommandRequest>(current));
    EXPECT_EQ(std::get<CommandRequest>(current).Id, "7");
    const auto& set = std::get<CurrentRequest>(std::get<CommandRequest>(current).Action);
    EXPECT_EQ(set.Channel, 1);
    EXPECT_EQ(set.Milliamps, 800);

    // A request with no id is still accepted; "D" becomes index 3.
    const auto sw = ParseCommandRequest(R"({"op":"switch","channel":"D","on":false})");
    ASSERT_TRUE(std::holds_alternative<CommandRequest>(sw));
    const auto& off = std::get<SwitchRequest>(std::get<CommandRequest>(sw).Action);
    EXPECT_EQ(off.Channel, 3);
    EXPECT_FALSE(off.On);

    const auto line = ParseCommandRequest(R"({"op":"command","line":"IY"})");
    ASSERT_TRUE(std::holds_alternative<CommandRequest>(line));
    EXPECT_EQ(std::get<CommandLineRequest>(std::get<CommandRequest>(line).Action).Line, "IY");
}

} // namespace
