// lumatrel-agent as the process it is, against simulated units and a mosquitto broker the
// tests start on loopback, watched with mosquitto_sub and driven with mosquitto_pub.
#include "agent/AgentRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using namespace agent_rig;

// The topics of the one unit, 30001, that most tests here configure. Readings, state and command
// results sit under the unit's serial, while the online/offline status sits under the station
// alone.
const std::string kReadings = "lumatrel/st1/30001/readings";
const std::string kState = "lumatrel/st1/30001/state";
const std::string kStatus = "lumatrel/st1/status";
const std::string kResult = "lumatrel/st1/30001/cmd/result";

// Setting error code 3 on the simulated unit before the agent starts lets the test check that the
// reading's error_code comes from the unit and is not a default.
TEST(AgentMqtt, EachPollPublishesAReadingWithTheUnitsValues) {
    TempFolder folder;
    Broker broker(folder);
    Unit unit("30001");
    unit.unit.SetErrorCode(3);
    auto sub = broker.Subscribe("lumatrel/#");
    Agent agent(folder, Configuration({{"30001", unit.server.Port()}}), broker.Url());

    std::vector<json> readings;
    // Two readings are taken so that the time stamps of two separate polls can be compared further
    // down.
    for (int i = 0; i < 2; ++i) {
        const std::string line = sub->NextLine(OnTopic(kReadings));
        ASSERT_FALSE(line.empty()) << sub->Text() << agent.Log();
        readings.push_back(PayloadOf(line));
    }
    // The simulator's state is read once after both readings. Each reading must match it, so it
    // has to stay unchanged between polls.
    const SimUnitState sim = unit.unit.State();
    for (const json& reading : readings) {
        for (int c = 0; c < 4; ++c) {
            // Channel index c becomes the key suffix, e.g. c = 2 gives 'C' and the key
            // "tessel_temperature_C".
            const std::string letter(1, static_cast<char>('A' + c));
            const SimChannel& channel = sim.Channels[static_cast<std::size_t>(c)];
            EXPECT_EQ(reading["controller_temperature_" + letter], channel.ControllerTemp);
            EXPECT_EQ(reading["tessel_temperature_" + letter], channel.TesselTemp);
            // The LED voltage is only checked for being a number, not compared with a simulator
            // value.
            EXPECT_TRUE(reading["led_voltage_" + letter].is_number());
        }
        EXPECT_EQ(reading["input_voltage"], sim.InputVoltageMv);
        EXPECT_EQ(reading["analog_voltage"], sim.AnalogVoltageMv);
        EXPECT_EQ(reading["error_code"], 3);
    }
    // One reading per poll, a period apart.
    const auto first = readings[0]["time"].get<std::string>();
    const auto second = readings[1]["time"].get<std::string>();
    // The times are compared as strings; this orders them correctly because every stamp has the
    // same fixed-width layout.
    EXPECT_LT(first, second);
    const std::vector<std::string> received = unit.unit.ReceivedCommands();
    // Each poll sends "TE" at least once, so two readings need at least two "TE" among the
    // commands the unit received.
    EXPECT_GE(std::count(received.begin(), received.end(), "TE"), 2);
    // Lines are "<topic> <payload>" and end in a newline, so searching for "lumatrel/st1/status
    // online\n" matches exactly the payload "online".
    EXPECT_NE(sub->Text().find(kStatus + " online\n"), std::string::npos) << sub->Text();
}

// A subscriber that arrives after the publish can only see the state and status if the broker kept
// them as retained messages.
TEST(AgentMqtt, ALateSubscriberGetsTheRetainedStateAndStatus) {
    TempFolder folder;
    Broker broker(folder);
    Unit unit("30001");
    Agent agent(folder, Configuration({{"30001", unit.server.Port()}}), broker.Url());
    // Waiting for the connect log line makes sure the state has been published before the late
    // subscriber exists.
    ASSERT_TRUE(agent.LogHas("30001: connected")) << agent.Log();
    // A state is published right after the connect; the subscriber comes later.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto late = broker.Subscribe("lumatrel/st1/#");
    const std::string line = late->NextLine(StateIs(kState, "connected"));
    ASSERT_FALSE(line.empty()) << late->Text();
    const json state = PayloadOf(line);
    EXPECT_EQ(state["serial"], "30001");
    EXPECT_EQ(state["interface"], "TCP");
    EXPECT_EQ(state["address"], "127.0.0.1:" + std::to_string(unit.server.Port()));
    EXPECT_EQ(state["mode"], 1);
    ASSERT_EQ(state["channels"].size(), 4u);
    EXPECT_EQ(state["channels"][0]["tessel_serial"], "201");
    EXPECT_EQ(state["channels"][1]["set_mA"], 200);
    // "on" is null here because no switch has gone through the agent yet; the commands test sees
    // true once one has.
    EXPECT_TRUE(state["channels"][2]["on"].is_null());
    // Started without --allow-commands.
    EXPECT_EQ(state["commands"], false);
    // The status comes to the late subscriber by retention as well.
    EXPECT_EQ(late->Text().find(kStatus + " online") != std::string::npos, true) << late->Text();
}

TEST(AgentMqtt, TheBrokerSaysOfflineForAnAgentKilledOrStopped) {
    struct Row {
        const char* name;
        int signal;
        int exit;
    };
    // Killing with SIGKILL leaves the broker's will to report offline, and Stop is expected to
    // give -1. SIGTERM lets the agent report it itself and exit with 0.
    const Row rows[] = {{"killed_the_will_speaks", SIGKILL, -1},
                        {"stopped_it_says_so_itself", SIGTERM, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row builds its own folder, broker and unit, so a retained status from the first row
        // cannot satisfy the second.
        TempFolder folder;
        Broker broker(folder);
        Unit unit("30001");
        auto sub = broker.Subscribe(kStatus);
        Agent agent(folder, Configuration({{"30001", unit.server.Port()}}), broker.Url());
        // Seeing "online" first makes the later "offline" a change caused by the stop, not a
        // leftover.
        ASSERT_FALSE(
            sub->NextLine([](const std::string& l) { return l == kStatus + " online"; }).empty());
        ASSERT_TRUE(agent.LogHas("30001: connected"));
        EXPECT_EQ(agent.Stop(row.signal), row.exit);
        EXPECT_FALSE(
            sub->NextLine([](const std::string& l) { return l == kStatus + " offline"; }).empty())
            << sub->Text();
        // Retained: a later subscriber hears it too.
        auto late = broker.Subscribe(kStatus);
        EXPECT_FALSE(
            late->NextLine([](const std::string& l) { return l == kStatus + " offline"; }).empty());
    }
}

TEST(AgentMqtt, ReadingsTakenWhileTheBrokerIsAwayArriveInOrder) {
    TempFolder folder;
    Broker::Options options;
    // Persistence, together with the persistent subscription below, lets the broker hold QoS 1
    // messages across its own restart.
    options.Persistence = true;
    Broker broker(folder, options);
    Unit unit("30001");
    // A persistent subscription, so that what the broker takes while no subscriber is
    // connected waits for it.
    const std::vector<std::string> persistent = {"-c", "-i", "watcher", "-q", "1"};
    auto before = broker.Subscribe(kReadings, persistent);
    Agent agent(folder, Configuration({{"30001", unit.server.Port()}}), broker.Url());
    // At least one reading must arrive before the broker goes away, so the count taken before the
    // gap is never zero.
    ASSERT_FALSE(before->NextLine(OnTopic(kReadings)).empty()) << agent.Log();
    before->Kill(SIGTERM);
    broker.Stop();
    // The agent has to notice the loss before the wait begins; otherwise the gap might not be
    // spent disconnected.
    ASSERT_TRUE(agent.LogHas("connection lost")) << agent.Log();
    // Three polls or more while the broker is away.
    std::this_thread::sleep_for(std::chrono::milliseconds(7500));
    broker.Start();
    auto after = broker.Subscribe(kReadings, persistent);
    // The agent reconnecting to the restarted broker on the same port is the condition for the
    // queued readings to be delivered.
    ASSERT_TRUE(agent.LogHas("127.0.0.1:" + std::to_string(broker.Port()) + " connected\n"));
    // Two polls after the reconnect.
    std::vector<std::string> times;
    // The times the first subscriber received before it was killed make up the readings taken
    // before the outage.
    for (const Process* sub : {before.get()}) {
        for (const std::string& line : sub->Lines()) {
            if (TopicOf(line) == kReadings) {
                times.push_back(PayloadOf(line)["time"]);
            }
        }
    }
    const std::size_t beforeCount = times.size();
    // Readings whose acknowledgement the broker's stop cut off may come twice, so read on
    // until four new ones have come, or a few polls more than that.
    std::set<std::string> distinct(times.begin(), times.end());
    // The loop stops once four times beyond beforeCount are distinct, or after ten lines. For
    // example, beforeCount 1 needs five distinct times, and duplicates resent by the broker do not
    // count toward them.
    for (int i = 0; i < 10 && distinct.size() < beforeCount + 4u; ++i) {
        const std::string line = after->NextLine(OnTopic(kReadings));
        ASSERT_FALSE(line.empty()) << after->Text() << agent.Log();
        times.push_back(PayloadOf(line)["time"]);
        distinct.insert(times.back());
    }
    // is_sorted tolerates equal neighbours, so a resent duplicate right after its original does
    // not fail the order check.
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    ASSERT_GE(distinct.size(), beforeCount + 4u);
    // None lost: no two readings further apart than a period and a half.
    std::vector<std::string> ordered(distinct.begin(), distinct.end());
    auto seconds = [](const std::string& time) {
        // "2026-12-13T15:20:01.123Z": seconds of the day, enough within a test.
        return std::stoi(time.substr(11, 2)) * 3600 + std::stoi(time.substr(14, 2)) * 60 +
               std::stod(time.substr(17, 6));
    };
    for (std::size_t i = 1; i < ordered.size(); ++i) {
        // With a 3 s period, one reading missing from the sequence would leave a gap of about 6 s,
        // well above 4.5 s.
        EXPECT_LT(seconds(ordered[i]) - seconds(ordered[i - 1]), 4.5)
            << ordered[i - 1] << " " << ordered[i];
    }
}

TEST(AgentMqtt, ALostUnitIsReconnectedWithoutARestart) {
    TempFolder folder;
    Broker broker(folder);
    Unit unit("30001");
    auto sub = broker.Subscribe("lumatrel/st1/30001/#");
    Agent agent(folder, Configuration({{"30001", unit.server.Port()}}), broker.Url());
    ASSERT_FALSE(sub->NextLine(StateIs(kState, "connected")).empty()) << agent.Log();
    SimFaults faults;
    // Closing mid-reply drops the running link, and refusing connections makes every retry fail,
    // so the agent stays in its retry loop until the faults are cleared.
    faults.CloseMidReply = true;
    faults.RefuseConnections = true;
    unit.unit.SetFaults(faults);
    const std::string lost = sub->NextLine(StateIs(kState, "lost"));
    ASSERT_FALSE(lost.empty()) << agent.Log();
    // The first delay reported at the loss is 1 s, and the state published for the next try below
    // reports a longer one.
    EXPECT_EQ(PayloadOf(lost)["retry_in_s"], 1);
    // The next try after 2 s.
    const std::string retrying = sub->NextLine(StateIs(kState, "reconnecting"));
    ASSERT_FALSE(retrying.empty());
    EXPECT_EQ(PayloadOf(retrying)["retry_in_s"], 2);
    // Each try is logged and published.
    ASSERT_FALSE(sub->NextLine([](const std::string& line) {
                        return line.find("connecting, try 2") != std::string::npos;
                    })
                     .empty());
    // An empty SimFaults lets the next try succeed; the fresh connected state and a new reading
    // show polling resumed with no restart.
    unit.unit.SetFaults(SimFaults{});
    ASSERT_FALSE(sub->NextLine(StateIs(kState, "connected")).empty()) << agent.Log();
    ASSERT_FALSE(sub->NextLine(OnTopic(kReadings)).empty());
}

// One request sent over MQTT and what must follow from it, both in the published result and on the
// unit's wire.
struct CommandRow {
    const char* name;
    std::string payload;
    bool ok;
    const char* errorOrReply; // a part of the error, or of the reply when ok
    const char* wire;         // the command the unit receives; "" for none
};

TEST(AgentMqtt, CommandsRunAsTheWindowsControlsAndMalformedOnesSendNothing) {
    TempFolder folder;
    Broker broker(folder);
    Unit unit("30001");
    auto sub = broker.Subscribe("lumatrel/st1/+/cmd/result");
    const std::string bigFile = (folder.Path() / "big.json").string();
    // A payload of more than 10 MiB, written to a file and published from it rather than on a
    // command line, is used to hit the agent's size limit.
    WriteFile(bigFile, "{\"id\":\"big\",\"op\":\"command\",\"line\":\"" +
                           std::string(10 * 1024 * 1024, 'X') + "\"}");
    // A second unit that is never there.
    Agent agent(folder, Configuration({{"30001", unit.server.Port()}, {"30009", FreePortOrFail()}}),
                broker.Url(), {"--allow-commands"});
    ASSERT_TRUE(agent.LogHas("30001: connected")) << agent.Log();
    // The first four rows are accepted, and the rest are rejected before anything reaches the
    // unit. The range error repeats the window's own message for 200 to 1800 mA.
    const CommandRow rows[] = {
        {"current_in_range", R"({"id":"r1","op":"current","channel":"B","mA":800})", true,
         "Sending: IY F 800", "IY F 800"},
        {"switch_on", R"({"id":"r2","op":"switch","channel":"A","on":true})", true, "", "LC E 1"},
        {"mode_pwm", R"({"id":"r3","op":"mode","mode":2})", true, "", "MO 2"},
        {"raw_command", R"({"id":"r4","op":"command","line":"IY"})", true, "Receive < iy", "IY"},
        {"not_json", "switch everything on", false, "not JSON", ""},
        {"unknown_op", R"({"id":"r6","op":"reboot"})", false, "unknown op", ""},
        {"channel_z", R"({"id":"r7","op":"current","channel":"Z","mA":800})", false, "\"channel\"",
         ""},
        {"beyond_the_modules_range", R"({"id":"r8","op":"current","channel":"B","mA":99999})",
         false, "Enter an integer between 200 and 1800.", ""},
        {"ten_megabytes", "@" + bigFile, false, "too large", ""},
    };
    for (const CommandRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Clearing the record per row means each row's wire check sees only what was sent since
        // its own publish.
        unit.unit.ClearReceivedCommands();
        // A payload starting with '@' names a file; the rest is the path, and Publish is told to
        // send the file's contents.
        const bool fromFile = row.payload[0] == '@';
        broker.Publish("lumatrel/st1/30001/cmd", fromFile ? row.payload.substr(1) : row.payload,
                       fromFile);
        const std::string line = sub->NextLine(OnTopic(kResult));
        ASSERT_FALSE(line.empty()) << agent.Log();
        const json result = PayloadOf(line);
        EXPECT_EQ(result["ok"], row.ok) << line;
        if (row.ok) {
            EXPECT_NE(result["reply"].get<std::string>().find(row.errorOrReply), std::string::npos)
                << line;
        } else {
            EXPECT_NE(result["error"].get<std::string>().find(row.errorOrReply), std::string::npos)
                << line;
        }
        std::vector<std::string> sent;
        for (const std::string& command : unit.unit.ReceivedCommands()) {
            // The polls go on beside the requests.
            if (command != "TE" && command != "VT" && command != "ER") {
                sent.push_back(command);
            }
        }
        if (*row.wire == '\0') {
            // The streamed sent.front() is only evaluated when the check fails, and then sent
            // holds at least one command.
            EXPECT_TRUE(sent.empty()) << sent.front();
        } else {
            EXPECT_NE(std::find(sent.begin(), sent.end(), row.wire), sent.end())
                << testing::PrintToString(sent);
        }
    }
    // Channel indexes are 0-based: index 1 is channel B with 800 mA from the first row, index 0 is
    // channel A switched on, and mode 2 comes from "mode_pwm".
    EXPECT_EQ(unit.unit.Channel(1).Current, 800);
    EXPECT_TRUE(unit.unit.Channel(0).On);
    EXPECT_EQ(unit.unit.OperatingMode(), 2);

    // The switch the agent sent is known in the state.
    auto states = broker.Subscribe(kState);
    const std::string state = states->NextLine(OnTopic(kState));
    ASSERT_FALSE(state.empty());
    EXPECT_EQ(PayloadOf(state)["channels"][0]["on"], true);
    EXPECT_EQ(PayloadOf(state)["channels"][1]["set_mA"], 800);

    // The result for a unit with no link arrives on that unit's own result topic with the
    // request's id, which the wildcard subscription covers.
    broker.Publish("lumatrel/st1/30009/cmd", R"({"id":"x","op":"mode","mode":1})");
    const std::string lost = sub->NextLine(OnTopic("lumatrel/st1/30009/cmd/result"));
    ASSERT_FALSE(lost.empty());
    EXPECT_EQ(PayloadOf(lost)["id"], "x");
    EXPECT_NE(PayloadOf(lost)["error"].get<std::string>().find("not connected"), std::string::npos);
}

TEST(AgentMqtt, WithoutAllowCommandsNoRequestIsTaken) {
    TempFolder folder;
    Broker broker(folder);
    Unit unit("30001");
    auto sub = broker.Subscribe("lumatrel/st1/30001/#");
    Agent agent(folder, Configuration({{"30001", unit.server.Port()}}), broker.Url());
    ASSERT_TRUE(agent.LogHas("30001: connected")) << agent.Log();
    // Clearing first leaves only commands sent after the request for the final check of channel A.
    unit.unit.ClearReceivedCommands();
    broker.Publish("lumatrel/st1/30001/cmd",
                   R"({"id":"r1","op":"switch","channel":"A","on":true})");
    // Two polls later nothing but the polls reached the unit and nothing answered.
    ASSERT_FALSE(sub->NextLine(OnTopic(kReadings)).empty());
    ASSERT_FALSE(sub->NextLine(OnTopic(kReadings)).empty());
    // With a wait of 0, only lines already received count, so a result published during the two
    // polls would still be seen.
    EXPECT_TRUE(sub->NextLine(OnTopic(kResult), 0).empty());
    EXPECT_FALSE(unit.unit.Channel(0).On);
}

TEST(AgentMqtt, AtTheStopTheSessionEndsAndTheLightsStayUnlessOffAtExit) {
    struct Row {
        const char* name;
        std::vector<std::string> options;
        bool lightsOn;
    };
    const Row rows[] = {{"lights_left_on", {"--allow-commands"}, true},
                        {"off_at_exit", {"--allow-commands", "--off-at-exit"}, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        Broker broker(folder);
        Unit unit("30001");
        // Only results are watched, and one result before the stop shows that channel C was really
        // switched on.
        auto sub = broker.Subscribe(kResult);
        Agent agent(folder, Configuration({{"30001", unit.server.Port()}}), broker.Url(),
                    row.options);
        ASSERT_TRUE(agent.LogHas("30001: connected")) << agent.Log();
        broker.Publish("lumatrel/st1/30001/cmd",
                       R"({"id":"on","op":"switch","channel":"C","on":true})");
        ASSERT_FALSE(sub->NextLine(OnTopic(kResult)).empty());
        ASSERT_TRUE(unit.unit.Channel(2).On);
        EXPECT_EQ(agent.Stop(SIGTERM), 0);
        // One quit seen by the simulated unit's server shows the agent ended its session before
        // exiting.
        EXPECT_TRUE(unit.server.WaitForQuits(1, kGuardMs));
        // Channel C (index 2) is still lit after a plain stop, and only --off-at-exit switches it
        // off.
        EXPECT_EQ(unit.unit.Channel(2).On, row.lightsOn);
    }
}

// The station comes online at the broker, or it does not and the agent's log says why.
void ExpectOnlineOrRefused(Process& statusSubscriber, Agent& agent, bool online,
                           const char* refusal) {
    // Online means an exact "online" status line. A refusal needs the given text in the agent's
    // log and no status line of any payload within 500 ms.
    if (online) {
        EXPECT_FALSE(
            statusSubscriber.NextLine([](const std::string& l) { return l == kStatus + " online"; })
                .empty())
            << agent.Log();
    } else {
        EXPECT_TRUE(agent.LogHas(refusal)) << agent.Log();
        EXPECT_TRUE(statusSubscriber.NextLine(OnTopic(kStatus), 500).empty());
    }
}

TEST(AgentMqtt, ABrokerThatWantsALoginTakesOnlyTheRightPassword) {
    TempFolder folder;
    const std::string passwords = (folder.Path() / "passwords").string();
    WriteFile(passwords, "");
    // mosquitto_passwd -b adds user "station" with its password to the file without prompting.
    // Broker.ClientUser and ClientPassword are set so the test's own subscribers can log in.
    ASSERT_EQ(RunToEnd({ProgramPath("mosquitto_passwd"), "-b", passwords, "station", "s3cret"}), 0);
    Broker::Options options;
    options.PasswordFile = passwords;
    Broker broker(folder, options);
    broker.ClientUser = "station";
    broker.ClientPassword = "s3cret";
    Unit unit("30001");
    auto sub = broker.Subscribe(kStatus);
    struct Row {
        const char* name;
        const char* password;
        bool online;
    };
    // The wrong password runs first because the subscriber is shared: after the right one, its
    // status lines would already be in the subscriber's output. Both files end in a newline, and
    // the right one must still be taken.
    const Row rows[] = {{"wrong_password_refused", "guess\n", false},
                        {"right_password_taken", "s3cret\n", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string file = (folder.Path() / (std::string(row.name) + ".pw")).string();
        WriteFile(file, row.password);
        Agent agent(folder, Configuration({{"30001", unit.server.Port()}}), broker.Url(),
                    {"--username", "station", "--password-file", file});
        ExpectOnlineOrRefused(*sub, agent, row.online, "refused the connection");
        agent.Stop();
    }
}

TEST(AgentMqtt, ATlsBrokerIsTrustedThroughTheCaFileGiven) {
    TempFolder folder;
    const auto path = [&](const char* name) { return (folder.Path() / name).string(); };
    const std::string openssl = ProgramPath("openssl");
    WriteFile(path("san.cnf"), "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
    ASSERT_EQ(
        RunToEnd({openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                  "/CN=Lumatrel Test CA", "-keyout", path("ca.key"), "-out", path("ca.crt")}),
        0);
    ASSERT_EQ(RunToEnd({openssl, "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
                        "-keyout", path("server.key"), "-out", path("server.csr")}),
              0);
    ASSERT_EQ(RunToEnd({openssl, "x509", "-req", "-in", path("server.csr"), "-CA", path("ca.crt"),
                        "-CAkey", path("ca.key"), "-CAcreateserial", "-days", "2", "-extfile",
                        path("san.cnf"), "-out", path("server.crt")}),
              0);
    // A second CA that signed nothing of the broker's.
    ASSERT_EQ(
        RunToEnd({openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                  "/CN=Other CA", "-keyout", path("other.key"), "-out", path("other.crt")}),
        0);
    Broker::Options options;
    options.CaFile = path("ca.crt");
    options.CertFile = path("server.crt");
    options.KeyFile = path("server.key");
    Broker broker(folder, options);
    Unit unit("30001");
    auto sub = broker.Subscribe(kStatus);
    struct Row {
        const char* name;
        std::string ca;
        bool online;
    };
    const Row rows[] = {{"other_ca_not_trusted", path("other.crt"), false},
                        {"own_ca_trusted", path("ca.crt"), true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The agent dials localhost over mqtts, so the only thing that varies between rows is
        // which CA file it trusts. The failing row runs first for the same shared-subscriber
        // reason as in the password test.
        Agent agent(folder, Configuration({{"30001", unit.server.Port()}}),
                    "mqtts://localhost:" + std::to_string(broker.Port()), {"--ca-file", row.ca});
        // The handshake fails inside the connect or in the first reads after it, as the
        // timing falls; either way the reason logged is the TLS error.
        ExpectOnlineOrRefused(*sub, agent, row.online, "A TLS error occurred");
        agent.Stop();
    }
}

} // namespace

namespace {

TEST(AgentMqtt, ASilentUnitHoldsUpNoOtherUnit) {
    TempFolder folder;
    Broker broker(folder);
    Unit live("30001");
    Unit silent("30002");
    auto sub = broker.Subscribe(kReadings);
    Agent agent(folder,
                Configuration({{"30001", live.server.Port()}, {"30002", silent.server.Port()}}),
                broker.Url());
    // The silent fault is set only after 30002 has connected, so the agent meets the silence while
    // polling, not while connecting.
    ASSERT_TRUE(agent.LogHas("30002: connected")) << agent.Log();
    SimFaults faults;
    faults.Silent = true;
    silent.unit.SetFaults(faults);
    // Each of the silent unit's waits for a reply lasts its full time limit of 3 s, and it
    // is tried again and again; the live unit's polls go on a period apart all the while.
    ASSERT_FALSE(sub->NextLine(OnTopic(kReadings)).empty());
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        const std::string line = sub->NextLine(OnTopic(kReadings));
        ASSERT_FALSE(line.empty()) << agent.Log();
        const std::string time = PayloadOf(line)["time"];
        times.push_back(std::stoi(time.substr(11, 2)) * 3600 + std::stoi(time.substr(14, 2)) * 60 +
                        std::stod(time.substr(17, 6)));
    }
    // The silent unit must have been declared lost while the live unit's readings kept their pace.
    EXPECT_TRUE(agent.LogHas("30002: connection lost")) << agent.Log();
    for (std::size_t i = 1; i < times.size(); ++i) {
        // A period is 3 s; a unit held up by another's time limit would wait 3 s more.
        EXPECT_LT(times[i] - times[i - 1], 4.5);
    }
}

} // namespace

namespace {

TEST(AgentMqtt, WrongUsageAndUnreadableFilesEndTheAgentAtOnce) {
    TempFolder folder;
    const std::string config = (folder.Path() / "one.ini").string();
    // The unit's port does not matter because every row ends before any unit is contacted.
    WriteFile(config, Configuration({{"30001", 23}}));
    const std::string missing = (folder.Path() / "missing").string();
    // other.ini is a readable INI file whose only section is not a configuration, which separates
    // "no configuration found" from a file that cannot be read.
    WriteFile(folder.Path() / "other.ini", "[Other]\r\nkey=1\r\n");
    // The broker URL points at a free port that no broker listens on, so nothing here can connect.
    const std::string broker = "mqtt://127.0.0.1:" + std::to_string(FreePortOrFail());
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int exit;
        const char* says;
    };
    // Usage errors end with exit code 2 and files that cannot be read with 1. Each row also names
    // a piece of text its output must contain.
    const Row rows[] = {
        {"no_configuration", {"--broker", broker}, 2, "--config is missing"},
        {"no_broker", {"--config", config}, 2, "--broker is missing"},
        {"password_on_the_command_line",
         {"--config", config, "--broker", broker, "--password", "s3cret"},
         2,
         "never given on the command line"},
        {"other_scheme", {"--config", config, "--broker", "http://127.0.0.1"}, 2, "mqtt://"},
        {"password_file_without_user",
         {"--config", config, "--broker", broker, "--password-file", config},
         2,
         "belongs to --username"},
        {"configuration_unreadable",
         {"--config", missing, "--broker", broker, "--log", "-"},
         1,
         "configuration could not be read"},
        {"not_a_configuration",
         {"--config", (folder.Path() / "other.ini").string(), "--broker", broker, "--log", "-"},
         1,
         "no configuration found"},
        {"password_file_unreadable",
         {"--config", config, "--broker", broker, "--username", "u", "--password-file", missing,
          "--log", "-"},
         1,
         "Cannot read"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The agent's path goes first, as the program to run, followed by the row's arguments.
        std::vector<std::string> args = {LUMATREL_AGENT_PATH};
        args.insert(args.end(), row.args.begin(), row.args.end());
        Process agent(args);
        agent.Drain(kGuardMs);
        // An agent that went on running would be killed here and fail the row.
        EXPECT_EQ(agent.Kill(SIGKILL), row.exit);
        // The agent's own output must explain the exit, so the text is checked as well as the
        // code.
        EXPECT_NE(agent.Text().find(row.says), std::string::npos) << agent.Text();
    }
}

} // namespace
