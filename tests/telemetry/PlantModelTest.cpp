// The plant's rows from the messages the agents publish, made here with the agent's own
// payload writers, so that what one side writes the other reads.
#include "telemetry/PlantModel.h"
#include "platform/PublishProfile.h"
#include "telemetry/CommandRequest.h"
#include "telemetry/Payloads.h"
#include "telemetry/RemoteCommands.h"

#include "platform/WaitHook.h"
#include "support/Fakes.h"
#include "support/TempFolder.h"

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// The start of the fixture's clock; every row begins there.
constexpr std::int64_t kStart = 1796996513123;

// A fully connected unit. Set currents are 200, 300, 400 and 500 mA, and only channel A has an
// actual current. A is on and B is off, while C and D have no switch state at all.
UnitState Connected(const std::string& unit) {
    UnitState state;
    state.Unit = unit;
    state.Serial = unit;
    state.Connection = "connected";
    state.Interface = "TCP";
    state.Address = "127.0.0.1:2323";
    state.Mode = 1;
    state.ModeText = "command mode";
    for (std::size_t c = 0; c < 4; ++c) {
        state.Channels[c].SetMilliamps = 200 + 100 * static_cast<int>(c);
        state.Channels[c].TesselSerial = std::to_string(201 + c);
    }
    state.Channels[0].ActualMilliamps = 198.5f;
    state.Channels[0].On = true;
    state.Channels[1].On = false;
    state.ErrorCode = 0;
    state.ErrorText = "Code 0, \"no error state\"";
    state.Commands = true;
    return state;
}

// Channel A's controller temperature and the input voltage come from the arguments; the rest stay
// fixed. The payload is always stamped kStart, whatever the fixture's clock says.
std::string Reading(float controllerA, float input, std::int32_t error) {
    ReadingRow row;
    row.Take(TemperatureReading({FormatReading(controllerA), "26", "27", "28"},
                                {"24", "24", "24", "24"}));
    row.Take(VoltageReading({"3200", "3300", "3400", "3500"}, FormatReading(input), "0"));
    row.Take(ErrorCodeReading(error));
    return ReadingsPayload(kStart, row);
}

class Plant : public ::testing::Test {
protected:
    // The clock lambda captures the fixture, so moving now moves the model's clock as well.
    PlantModel Make(PlantSettings settings = {}) {
        return PlantModel(settings, [this] { return now; });
    }
    // A fatal assertion in a helper returns from the helper only; the test goes on after a failed
    // Feed.
    static void Feed(PlantModel& plant, const std::string& topic, const std::string& payload) {
        std::string error;
        ASSERT_TRUE(plant.Apply(topic, payload, &error)) << topic << ": " << error;
    }
    std::int64_t now = kStart;
};

TEST_F(Plant, StateAndReadingsFillTheRowWithTheLocalOverviewsCells) {
    PlantModel plant = Make();
    Feed(plant, "lumatrel/hall3/status", "online");
    Feed(plant, "lumatrel/hall3/30001/state", StatePayload(Connected("30001")));
    now += 1500;
    Feed(plant, "lumatrel/hall3/30001/readings", Reading(25.5f, 24000, 0));
    // The reading arrived at kStart + 1500, and 2400 ms later its age is cut down to "2 s".
    now += 2400;

    ASSERT_EQ(plant.Rows().size(), 1u);
    const PlantRow& row = plant.Rows()[0];
    EXPECT_EQ(row.Cell(PlantColumn::Station, now), "hall3 (online)");
    EXPECT_EQ(row.Cell(PlantColumn::State, now), "connected");
    EXPECT_EQ(row.Overview.State, OverviewState::Ok);
    EXPECT_EQ(row.Cell(PlantColumn::Unit, now), "30001");
    EXPECT_EQ(row.Cell(PlantColumn::Mode, now), "command mode");
    EXPECT_EQ(row.Cell(PlantColumn::InputVoltage, now), "24000");
    EXPECT_EQ(row.Cell(PlantColumn::ChannelA, now), "on 200 / 198.5 mA\n25.5 / 24 °C  3200 mV");
    EXPECT_EQ(row.Cell(PlantColumn::ChannelB, now), "off 300 / - mA\n26 / 24 °C  3300 mV");
    // Not switched since the connect: the unit does not say.
    EXPECT_EQ(row.Cell(PlantColumn::ChannelC, now), "? 400 / - mA\n27 / 24 °C  3400 mV");
    EXPECT_EQ(row.Cell(PlantColumn::Age, now), "2 s");
    EXPECT_NE(row.Cell(PlantColumn::Error, now).find("no error"), std::string::npos);
    EXPECT_TRUE(row.CommandsAllowed);
    // The reading is kept for the trends, as a local unit's is.
    const auto latest = row.History->Latest(Quantity::ControllerTemperatureA);
    ASSERT_TRUE(latest.has_value());
    EXPECT_EQ(latest->Max, 25.5f);
    // Last is the time of arrival on the model's clock, kStart + 1500, not the kStart the payload
    // carries.
    EXPECT_EQ(latest->Last, kStart + 1500);
    EXPECT_EQ(row.History->Latest(Quantity::InputVoltage)->Max, 24000.0f);
}

TEST_F(Plant, EachRowIsMarkedByWhatItsMessagesSay) {
    struct Row {
        const char* name;
        std::function<void(PlantModel&, std::int64_t&)> then;
        OverviewState state;
        const char* text;
    };
    // Every row starts from the same online station, connected state and in-band reading at
    // kStart, with the clock reset and bands of 60 °C and 22000 mV.
    const Row rows[] = {
        {"all_well", [](PlantModel&, std::int64_t&) {}, OverviewState::Ok, "connected"},
        {"station_offline_by_the_will",
         [](PlantModel& p, std::int64_t&) { Feed(p, "lumatrel/st1/status", "offline"); },
         OverviewState::Lost, "station offline"},
        {"unit_lost_with_its_try",
         [](PlantModel& p, std::int64_t&) {
             UnitState state = Connected("u1");
             state.Connection = "reconnecting";
             state.Attempt = 3;
             state.RetryInSeconds = 5;
             Feed(p, "lumatrel/st1/u1/state", StatePayload(state));
         },
         OverviewState::Lost, "reconnecting, try 3"},
        {"stopped_by_its_agent",
         [](PlantModel& p, std::int64_t&) {
             UnitState state = Connected("u1");
             state.Connection = "stopped";
             Feed(p, "lumatrel/st1/u1/state", StatePayload(state));
         },
         OverviewState::NotConnected, "stopped"},
        {"error_code_read",
         [](PlantModel& p, std::int64_t&) {
             // An error code of 5 in a reading turns the row to Error.
             Feed(p, "lumatrel/st1/u1/readings", Reading(25, 24000, 5));
         },
         OverviewState::Error, "error"},
        {"temperature_above_the_band",
         [](PlantModel& p, std::int64_t&) {
             Feed(p, "lumatrel/st1/u1/readings", Reading(61, 24000, 0));
         },
         OverviewState::OutOfLimits, "out of limits"},
        {"input_voltage_below_the_band",
         [](PlantModel& p, std::int64_t&) {
             Feed(p, "lumatrel/st1/u1/readings", Reading(25, 20000, 0));
         },
         OverviewState::OutOfLimits, "out of limits"},
        {"silent_just_the_threshold",
         [](PlantModel& p, std::int64_t& now) {
             // Exactly 10000 ms of silence is still Ok, while 10001 ms is Silent, so only a gap
             // beyond 10000 ms counts; Tick is what re-judges the row.
             now += 10000;
             p.Tick();
         },
         OverviewState::Ok, "connected"},
        {"silent_past_the_threshold",
         [](PlantModel& p, std::int64_t& now) {
             now += 10001;
             p.Tick();
         },
         OverviewState::Silent, "no readings"},
        {"a_reading_after_the_silence",
         [](PlantModel& p, std::int64_t& now) {
             // A reading after the silence brings the row back to Ok.
             now += 20000;
             p.Tick();
             Feed(p, "lumatrel/st1/u1/readings", Reading(25, 24000, 0));
         },
         OverviewState::Ok, "connected"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        now = kStart;
        PlantSettings settings;
        settings.Limits.TemperatureHigh = 60;
        settings.Limits.InputVoltageLow = 22000;
        PlantModel plant = Make(settings);
        Feed(plant, "lumatrel/st1/status", "online");
        Feed(plant, "lumatrel/st1/u1/state", StatePayload(Connected("u1")));
        Feed(plant, "lumatrel/st1/u1/readings", Reading(25, 24000, 0));
        row.then(plant, now);
        ASSERT_EQ(plant.Rows().size(), 1u);
        const PlantRow& unit = plant.Rows()[0];
        EXPECT_EQ(unit.Overview.State, row.state);
        EXPECT_EQ(unit.Cell(PlantColumn::State, now), row.text);
        // Stale is set exactly when the row is Silent.
        EXPECT_EQ(unit.Stale, row.state == OverviewState::Silent);
    }
}

TEST_F(Plant, AValueOutsideItsBandIsMarkedInItsCellAsWell) {
    PlantSettings settings;
    settings.Limits.TemperatureHigh = 60;
    PlantModel plant = Make(settings);
    Feed(plant, "lumatrel/st1/u1/state", StatePayload(Connected("u1")));
    Feed(plant, "lumatrel/st1/u1/readings", Reading(61, 24000, 0));
    const PlantRow& row = plant.Rows()[0];
    EXPECT_TRUE(row.CellOutOfLimits(PlantColumn::ChannelA));
    EXPECT_FALSE(row.CellOutOfLimits(PlantColumn::ChannelB));
    // The mark stands in front of the value on the cell's second line.
    EXPECT_NE(row.Cell(PlantColumn::ChannelA, now).find("\n! 61 / 24"), std::string::npos);
}

TEST_F(Plant, RowsAreGroupedByStationAndOnlyTheTouchedOnesChange) {
    PlantModel plant = Make();
    Feed(plant, "lumatrel/st2/a/state", StatePayload(Connected("a")));
    Feed(plant, "lumatrel/st1/b/state", StatePayload(Connected("b")));
    Feed(plant, "lumatrel/st1/a/state", StatePayload(Connected("a")));
    std::vector<std::string> order;
    for (const PlantRow& row : plant.Rows()) {
        order.push_back(row.Station + "/" + row.Unit);
    }
    // Rows are ordered by station and then by unit, not by the order they arrived in.
    EXPECT_EQ(order, (std::vector<std::string>{"st1/a", "st1/b", "st2/a"}));
    PlantModel::Changes changes = plant.TakeChanges();
    EXPECT_TRUE(changes.RowsAdded);

    Feed(plant, "lumatrel/st1/b/readings", Reading(25, 24000, 0));
    changes = plant.TakeChanges();
    EXPECT_FALSE(changes.RowsAdded);
    // Changes hold indexes into Rows, here st1/b at 1; RowsAdded is false because no row was added
    // since the last TakeChanges.
    EXPECT_EQ(changes.Rows, std::vector<std::size_t>{1});

    // A station's status touches its units only, and only when it changes.
    Feed(plant, "lumatrel/st1/status", "offline");
    EXPECT_EQ(plant.TakeChanges().Rows, (std::vector<std::size_t>{0, 1}));
    Feed(plant, "lumatrel/st1/status", "offline");
    EXPECT_TRUE(plant.TakeChanges().Rows.empty());
    // A tick that changes no mark touches nothing.
    plant.Tick();
    EXPECT_TRUE(plant.TakeChanges().Rows.empty());
    // A station heard of before its units: they come up with its status.
    Feed(plant, "lumatrel/st3/status", "offline");
    // The status heard earlier is applied to a unit that shows up after it.
    Feed(plant, "lumatrel/st3/x/state", StatePayload(Connected("x")));
    EXPECT_EQ(plant.Rows()[plant.Find("st3", "x")].Cell(PlantColumn::State, now),
              "station offline");
}

TEST_F(Plant, AMessageThatCannotBeReadChangesNothing) {
    struct Row {
        const char* name;
        const char* topic;
        const char* payload;
    };
    // Each case is refused with an error text and leaves no row: bad JSON, a non-object, a state
    // without connection, a status that is neither word, another prefix, or a topic one level too
    // deep.
    const Row rows[] = {
        {"state_not_json", "lumatrel/st1/u1/state", "{\"connection\":"},
        {"state_not_an_object", "lumatrel/st1/u1/state", "[1,2]"},
        {"state_without_connection", "lumatrel/st1/u1/state", "{\"mode\":1}"},
        {"readings_not_json", "lumatrel/st1/u1/readings", "twelve"},
        {"status_neither", "lumatrel/st1/status", "maybe"},
        {"another_program", "other/st1/u1/state", "{\"connection\":\"connected\"}"},
        {"too_deep", "lumatrel/st1/u1/x/state", "{\"connection\":\"connected\"}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlantModel plant = Make();
        std::string error;
        EXPECT_FALSE(plant.Apply(row.topic, row.payload, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(plant.Rows().empty());
        EXPECT_FALSE(plant.TakeChanges().RowsAdded);
    }
    // Members of another type are taken as missing, never thrown over.
    PlantModel plant = Make();
    // Each member of the wrong type counts as missing: set_mA "a" shows "-", on 1 shows "?", the
    // element 3 in channels is skipped, and the text error_code "5" is ignored.
    Feed(plant, "lumatrel/st1/u1/state",
         R"({"connection":"connected","attempt":"x","mode_text":7,"error_code":"5",)"
         R"("channels":[{"set_mA":"a","on":1},3]})");
    // The temperature "hot" shows "-", and an error code of 1e300 is not taken, so the row stays
    // Ok rather than Error.
    Feed(plant, "lumatrel/st1/u1/readings",
         R"({"controller_temperature_A":"hot","error_code":1e300})");
    EXPECT_EQ(plant.Rows()[0].Cell(PlantColumn::ChannelA, now), "? - / - mA\n- / - °C  - mV");
    EXPECT_EQ(plant.Rows()[0].Overview.State, OverviewState::Ok);
}

TEST(ReadingAge, SecondsThenMinutesThenHours) {
    // No reading shows "-". Below 120000 ms the age is in whole seconds, below 7200000 ms in whole
    // minutes, and in hours after that; each step cuts the value down, never rounds it up.
    EXPECT_EQ(ReadingAgeText(std::nullopt, 5000), "-");
    EXPECT_EQ(ReadingAgeText(1000, 1999), "0 s");
    EXPECT_EQ(ReadingAgeText(0, 119999), "119 s");
    EXPECT_EQ(ReadingAgeText(0, 120000), "2 min");
    EXPECT_EQ(ReadingAgeText(0, 7199999), "119 min");
    EXPECT_EQ(ReadingAgeText(0, 7200000), "2 h");
    // A clock that went back shows no negative age.
    EXPECT_EQ(ReadingAgeText(5000, 1000), "0 s");
}

TEST(RemoteCommands, RequestsAreWhatTheAgentTakesAndTheirAnswersAreMatchedById) {
    RemoteCommands commands("w1");
    // Channel indexes 1 and 3 are B and D, and every request gets its own id.
    const RemoteRequest current = commands.Current("st1", "30001", 1, 800);
    const RemoteRequest off = commands.Switch("st1", "30001", 3, false);
    EXPECT_EQ(current.Topic, "lumatrel/st1/30001/cmd");
    const auto parsed = ParseCommandRequest(current.Payload);
    ASSERT_TRUE(std::holds_alternative<CommandRequest>(parsed));
    const CommandRequest& request = std::get<CommandRequest>(parsed);
    EXPECT_EQ(request.Op, "current");
    EXPECT_EQ(request.Id, current.Id);
    EXPECT_EQ(std::get<CurrentRequest>(request.Action).Channel, 1);
    EXPECT_EQ(std::get<CurrentRequest>(request.Action).Milliamps, 800);
    const auto parsedOff = ParseCommandRequest(off.Payload);
    ASSERT_TRUE(std::holds_alternative<CommandRequest>(parsedOff));
    EXPECT_FALSE(std::get<SwitchRequest>(std::get<CommandRequest>(parsedOff).Action).On);
    EXPECT_NE(current.Id, off.Id);

    EXPECT_EQ(RemoteCommands::Question({current}),
              "Unit 30001 at station st1: set channel B to 800 mA?");

    // Another window's answer, and a payload of another form, are not taken.
    EXPECT_FALSE(commands.TakeResult("lumatrel/st1/30001/cmd/result",
                                     R"({"id":"w2-1","ok":true,"error":null,"reply":""})"));
    EXPECT_FALSE(commands.TakeResult("lumatrel/st1/30001/cmd/result", "[]"));
    EXPECT_FALSE(
        commands.TakeResult("lumatrel/st1/30001/state", "{\"id\":\"" + current.Id + "\"}"));
    CommandResult result;
    result.Id = current.Id;
    result.Op = "current";
    result.Ok = true;
    result.Reply = "Sending: IY B 800";
    EXPECT_TRUE(commands.TakeResult("lumatrel/st1/30001/cmd/result", CommandResultPayload(result)));

    RecordingPause pause;
    bool stopped = true;
    const std::vector<RemoteAnswer> answers =
        commands.Wait({current, off}, nullptr, pause, 0, &stopped);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[0].Answered);
    EXPECT_TRUE(answers[0].Ok);
    EXPECT_FALSE(answers[1].Answered);
    EXPECT_FALSE(stopped);
    // The 15000 ms limit appears as "15 s" in the text for the request that got no answer.
    const std::string text = RemoteCommands::AnswerText({current, off}, answers, false, 15000);
    EXPECT_EQ(text, "Unit 30001 at station st1, set channel B to 800 mA: done\nSending: IY B 800\n"
                    "Unit 30001 at station st1, switch channel D off: no answer within 15 s");
    // Once waited for, a late answer is no longer taken.
    result.Id = off.Id;
    EXPECT_FALSE(
        commands.TakeResult("lumatrel/st1/30001/cmd/result", CommandResultPayload(result)));
}

// A hook that stops the wait at its third wake-up, as "Stop waiting" does.
class StoppingHook : public WaitHook {
public:
    // Keeps the last progress it was shown and returns false on its third call, which ends the
    // wait.
    bool Waiting(const WaitProgress& progress) override {
        last = progress;
        return ++wakeUps < 3;
    }
    int wakeUps = 0;
    WaitProgress last;
};

TEST(RemoteCommands, StopWaitingEndsTheWaitAndSaysSo) {
    RemoteCommands commands("w1");
    const RemoteRequest on = commands.Switch("st1", "30001", 0, true);
    StoppingHook hook;
    RecordingPause pause;
    bool stopped = false;
    // stopped becomes true because the hook ended the wait before the 60000 ms limit ran out.
    const auto answers = commands.Wait({on}, &hook, pause, 60000, &stopped);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(hook.wakeUps, 3);
    EXPECT_EQ(hook.last.Who, "unit 30001 at station st1");
    EXPECT_EQ(hook.last.What, "answer to switch channel A on");
    EXPECT_EQ(hook.last.LimitMs, 60000);
    EXPECT_NE(RemoteCommands::AnswerText({on}, answers, true, 60000)
                  .find("no answer, the wait was stopped"),
              std::string::npos);
    // An error the agent sent is the answer's text.
    const RemoteRequest current = commands.Current("st1", "30001", 0, 5000);
    CommandResult refused;
    refused.Id = current.Id;
    refused.Error = "Enter an integer between 200 and 1800.";
    // A result taken before Wait is held and becomes that request's answer, here a refusal with
    // the agent's error text.
    ASSERT_TRUE(
        commands.TakeResult("lumatrel/st1/30001/cmd/result", CommandResultPayload(refused)));
    const auto refusedAnswers = commands.Wait({current}, &hook, pause, 60000);
    EXPECT_FALSE(refusedAnswers[0].Ok);
    EXPECT_EQ(RemoteCommands::AnswerText({current}, refusedAnswers, false, 60000),
              "Unit 30001 at station st1, set channel A to 5000 mA: Enter an integer between 200 "
              "and 1800.");
}

TEST(PlantBroker, TakenFromThePublishingSettingsOfTheProfile) {
    TempFolder folder;
    const std::string profile = (folder.Path() / "Lumatrel.ini").string();
    // A profile that does not exist yields an empty broker URL.
    EXPECT_EQ(ReadPublishProfile(profile).BrokerUrl, "");
    std::ofstream(profile, std::ios::binary)
        << "StartWithLastConfig=1\r\n[Publish]\r\nEnabled=0\r\n"
           "BrokerUrl=\"mqtts://broker.local:8883\"\r\nUsername=\"viewer\"\r\n"
           "CaFile=\"/etc/ca.pem\"\r\n";
    // The password is read from a file named BrokerPassword next to the profile; only its first
    // line is kept, without the line end.
    std::ofstream(folder.Path() / "BrokerPassword", std::ios::binary) << "s3cret\r\nmore\n";
    const PublishProfile broker = ReadPublishProfile(profile);
    // Values come from the [Publish] section with their quotes removed, and Enabled=0 does not
    // stop them from being read.
    EXPECT_EQ(broker.BrokerUrl, "mqtts://broker.local:8883");
    EXPECT_EQ(broker.Username, "viewer");
    EXPECT_EQ(broker.Password, "s3cret");
    EXPECT_EQ(broker.CaFile, "/etc/ca.pem");
}

} // namespace
