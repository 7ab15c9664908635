/*
 * Checks the JSON writers. ReadingsPayload turns a ReadingRow into fields named after the CSV
 * columns. StatePayload can leave out the time, so that ChangedStatePayload publishes a state only
 * when the rest of it changed. LogPayload and CommandResultPayload must still write JSON for bytes
 * that are not UTF-8. TopicLevel and StationTopics turn names into single MQTT topic levels.
 */
#include "telemetry/Payloads.h"
#include "telemetry/Topics.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace {

using nlohmann::json;

constexpr std::int64_t kTime = 1796996513123; // 2026-12-11T13:41:53.123Z

TEST(Payloads, ReadingsCarryThePolledQuantitiesUnderTheirCsvNames) {
    ReadingRow row;
    row.Take(TemperatureReading({"31.5", "32", "33", "34"}, {"41.25", "42", "43", "44"}));
    // Four LED voltages, then the input voltage and the analog voltage.
    row.Take(VoltageReading({"12000", "12100", "12200", "12300"}, "24010", "0"));
    const json body = json::parse(ReadingsPayload(kTime, row));
    EXPECT_EQ(body["time"], "2026-12-11T13:41:53.123Z");
    EXPECT_EQ(body["controller_temperature_A"], 31.5);
    EXPECT_EQ(body["tessel_temperature_A"], 41.25);
    EXPECT_EQ(body["led_voltage_D"], 12300);
    EXPECT_EQ(body["input_voltage"], 24010);
    EXPECT_EQ(body["analog_voltage"], 0);
    // The error code was not read this poll; the currents are not polled at all.
    EXPECT_TRUE(body["error_code"].is_null());
    EXPECT_FALSE(body.contains("set_current_A"));
    EXPECT_FALSE(body.contains("actual_current_A"));
    // Time, eight temperatures (controller and Tessel for A to D), six voltages (four LED, input,
    // analog) and the null error code.
    EXPECT_EQ(body.size(), 1u + 8u + 6u + 1u);
}

TEST(Payloads, AReadingIsSentAsItsShortestText) {
    ReadingRow row;
    row.Take(TemperatureReading({"21.3", "", "NA", "1e3"}, {"", "", "", ""}));
    const std::string text = ReadingsPayload(kTime, row);
    // "21.3" must appear verbatim, not as the nearest float spelled out in full.
    EXPECT_NE(text.find("\"controller_temperature_A\":21.3,"), std::string::npos) << text;
    const json body = json::parse(text);
    // Both an empty reading and "NA" become null.
    EXPECT_TRUE(body["controller_temperature_B"].is_null());
    EXPECT_TRUE(body["controller_temperature_C"].is_null());
}

TEST(Payloads, StateComparesAlikeWithoutItsTime) {
    UnitState state;
    state.Unit = "30001";
    state.Serial = "30001";
    state.Connection = "connected";
    state.Interface = "TCP";
    state.Address = "127.0.0.1:2323";
    state.Channels[1].SetMilliamps = 800;
    state.Channels[1].On = true;
    state.Channels[2].On = false;
    state.ErrorCode = 0;
    state.TimeMs = kTime;
    UnitState later = state;
    later.TimeMs = kTime + 3000;
    // With false the time is left out, so states that differ only in TimeMs write the same text;
    // by default the time is written.
    EXPECT_EQ(StatePayload(state, false), StatePayload(later, false));
    EXPECT_NE(StatePayload(state), StatePayload(later));
    // An On that was never set is written as null, which differs from false.
    later.Channels[2].On.reset();
    EXPECT_NE(StatePayload(state, false), StatePayload(later, false));

    const json body = json::parse(StatePayload(state));
    EXPECT_EQ(body["channels"][1]["set_mA"], 800);
    EXPECT_EQ(body["channels"][1]["on"], true);
    EXPECT_EQ(body["channels"][2]["on"], false);
    // Channel 0's On and actual current were never set, so both are null.
    EXPECT_TRUE(body["channels"][0]["on"].is_null());
    EXPECT_TRUE(body["channels"][0]["actual_mA"].is_null());
    EXPECT_EQ(body["error_code"], 0);
    EXPECT_FALSE(body.contains("retry_in_s"));
    EXPECT_EQ(body["commands"], false);
    later = state;
    later.Commands = true;
    EXPECT_EQ(json::parse(StatePayload(later))["commands"], true);
}

TEST(Payloads, AStateIsPublishedAgainOnlyWhenItChanged) {
    UnitState state;
    state.Unit = "30001";
    state.Connection = "connecting";
    std::string last;
    // The timeless payload is compared with last and stored there; the returned payload carries
    // the time passed in, not the state's TimeMs.
    const std::optional<std::string> first = ChangedStatePayload(state, kTime, last);
    ASSERT_TRUE(first.has_value()) << "the first state is always new";
    EXPECT_EQ(json::parse(*first)["time"], "2026-12-11T13:41:53.123Z");
    EXPECT_EQ(last, StatePayload(state, false));

    state.TimeMs = kTime + 1000;
    EXPECT_FALSE(ChangedStatePayload(state, kTime + 2000, last).has_value())
        << "a time alone is no change";

    state.Connection = "connected";
    const std::optional<std::string> changed = ChangedStatePayload(state, kTime + 3000, last);
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(json::parse(*changed)["connection"], "connected");
    // The time is the argument, kTime + 3000, three seconds after the first.
    EXPECT_EQ(json::parse(*changed)["time"], "2026-12-11T13:41:56.123Z");
    EXPECT_FALSE(ChangedStatePayload(state, kTime + 4000, last).has_value());
}
TEST(Payloads, TextThatIsNotUtf8StillMakesJson) {
    const std::string line = "Reply: \xE4\xFF ok";
    const json body = json::parse(LogPayload(kTime, line));
    // Each of the two bytes that are not UTF-8 comes back as the same three-byte sequence, so the
    // line still parses.
    EXPECT_EQ(body["line"], "Reply: \xEF\xBF\xBD\xEF\xBF\xBD ok");
    CommandResult result;
    result.Id = "\xFF";
    result.Error = "bad";
    const json answer = json::parse(CommandResultPayload(result));
    EXPECT_EQ(answer["ok"], false);
    EXPECT_EQ(answer["error"], "bad");
}

TEST(Topics, NamesBecomeOneLevelEach) {
    struct Row {
        const char* name;
        const char* in;
        const char* level;
    };
    // '/', '+', '#', blanks and control characters all become '_', and an empty name becomes "_"
    // so the level is never empty.
    const Row rows[] = {
        {"plain", "station-7", "station-7"},
        {"slash", "hall/3", "hall_3"},
        {"wildcards", "a+b#", "a_b_"},
        {"blank_and_control", "a b\x01", "a_b_"},
        {"empty", "", "_"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TopicLevel(row.in), row.level);
    }
    const StationTopics topics("line/1");
    EXPECT_EQ(topics.Status(), "lumatrel/line_1/status");
    EXPECT_EQ(topics.Readings("30001"), "lumatrel/line_1/30001/readings");
    EXPECT_EQ(topics.CommandResult("30001"), "lumatrel/line_1/30001/cmd/result");
    // Only a topic that ends right at "cmd", under this station and with a unit that is not empty,
    // gives a unit; any other topic gives "".
    EXPECT_EQ(topics.UnitOfCommandTopic("lumatrel/line_1/30001/cmd"), "30001");
    EXPECT_EQ(topics.UnitOfCommandTopic("lumatrel/line_1/30001/cmd/result"), "");
    EXPECT_EQ(topics.UnitOfCommandTopic("lumatrel/other/30001/cmd"), "");
    EXPECT_EQ(topics.UnitOfCommandTopic("lumatrel/line_1//cmd"), "");
}

} // namespace
