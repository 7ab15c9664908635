/*
 * Drives SimUnit through Respond, which takes one command text and returns the reply text, and
 * checks both the replies and the state they leave behind. ExpectReplies plays a table of
 * exchanges in order against a single unit, so later rows see the currents, switches and mode that
 * earlier rows set. Other tests configure the unit first, through SetLayout, SetM35, an identity,
 * ArmMakerText, SetErrorCode or SetDrift. They read it back through Channel, OperatingMode and
 * ReceivedCommands. ControllerTemps parses "te" replies so that temperatures can be compared as
 * numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "SimUnit.h"

namespace {

struct Exchange {
    const char* Name;
    const char* Command;
    const char* Reply;
};

// SCOPED_TRACE puts the row name on any failure, and the streamed text shows which command was
// sent.
void ExpectReplies(SimUnit& unit, const std::vector<Exchange>& rows) {
    for (const Exchange& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(unit.Respond(row.Command), row.Reply) << "command " << row.Command;
    }
}

// The controller temperatures of channels A to D from a "te" reply.
std::array<int, 4> ControllerTemps(const std::string& reply) {
    // Reads four fields after the three-character prefix, and stoi takes only the leading number
    // of each, stopping at the dash. For "te 25-24,25-24,..." it gives 25 for A; the search from
    // position 3 then finds the comma at 8 and moves to 9 for B.
    std::array<int, 4> temps{};
    std::size_t pos = 3; // behind "te "
    for (int& t : temps) {
        t = std::stoi(reply.substr(pos));
        pos = reply.find(',', pos);
        // After the last field there is no comma, so pos goes to the end; the loop stops there
        // because all four entries are filled.
        pos = pos == std::string::npos ? reply.size() : pos + 1;
    }
    return temps;
}

} // namespace

// Error replies here are the lower-cased command, or nothing for an empty one, then ";er" and a
// status. The status is 100 for an unknown or empty command, 101 for a missing or wrong channel
// letter or switch value, and 102 for a value out of range. A refused current echoes its letter
// with the set-point it kept, 200.
TEST(SimUnitTest, AnswersTheVocabularyOfAFreshUnit) {
    SimUnit unit;
    ExpectReplies(
        unit, {
                  {"hardware info carries the serial number third", "IF", "if RKM5,4.1,10001,1"},
                  {"channel hardware info names the channel", "IF B", "if B,X9,DRV 4.1"},
                  {"firmware in two-digit fields", "VR", "vr 05,01"},
                  {"device id", "ID", "id 1"},
                  {"module serial padded, with its count", "ILA A", "il 00201,1"},
                  {"each channel its own module", "ILA D", "il 00204,1"},
                  {"module current limits max,min", "ILB C", "il 1800,200"},
                  {"information part C of a plain module is zero", "ILC A", "il 0,0,0,0,0"},
                  {"operating mode", "MO", "mo 1"},
                  {"currents A to D", "IY", "iy 200,200,200,200"},
                  {"stored currents", "IY S", "iy 200,200,200,200"},
                  {"dark channels stay at ambient", "TE", "te 25-24,25-24,25-24,25-24"},
                  {"dark channels read no LED voltage", "VT", "vt 24000,0,0,0,0,0"},
                  {"no error state", "ER", "er 0"},
                  {"control flags", "FA", "fa 1"},
                  {"control flags", "FC", "fc 0"},
                  {"address kind and address", "IP", "ip M 127.0.0.1"},
                  {"temperature limits", "ST A", "st A 70,85"},
                  {"shutdown input", "SD", "sd 0"},
                  {"unknown command reports status 100", "XYZ 1", "xyz;er 100"},
                  {"empty command reports status 100", "", "er 100"},
                  {"module query without channel letter", "ILA", "il;er 101"},
                  {"module queries take only A to D", "ILB E", "il;er 101"},
                  {"current above the module maximum is refused", "IY F 1900", "iy F 200;er 102"},
                  {"current below the module minimum is refused", "IY A 100", "iy A 200;er 102"},
                  {"mode out of range keeps the mode", "MO 4", "mo 1;er 102"},
                  {"switch value other than 0 or 1", "LC A 2", "lc;er 101"},
              });
}

// Letters E to H name the same channels as A to D: E sets A, H sets D, and G switches C.
TEST(SimUnitTest, CurrentSwitchAndModeCommandsChangeTheState) {
    SimUnit unit;
    ExpectReplies(unit, {
                            {"E names channel A and is echoed", "IY E 700", "iy E 700"},
                            {"A names channel A too", "IY B 300", "iy B 300"},
                            {"H names channel D", "IY H 1800", "iy H 1800"},
                            {"read-out shows the three set-points", "IY", "iy 700,300,200,1800"},
                            {"trailing W is accepted", "IY G 500 W", "iy G 500"},
                            {"a bare value sets every channel", "IY 900", "iy 900,900,900,900"},
                            {"switch one channel by its own letter", "LC A 1", "lc A 1"},
                            {"switch one channel by its alias", "LC G 1", "lc G 1"},
                            {"mode set", "MO 2", "mo 2"},
                            {"mode query shows the new mode", "MO", "mo 2"},
                        });
    // Channel 0 was switched by A, 1 never, and 2 by its alias G; channel 3 holds 900 because the
    // bare IY 900 overwrote its 1800.
    EXPECT_EQ(unit.OperatingMode(), 2);
    EXPECT_TRUE(unit.Channel(0).On);
    EXPECT_FALSE(unit.Channel(1).On);
    EXPECT_TRUE(unit.Channel(2).On);
    EXPECT_EQ(unit.Channel(3).Current, 900);

    // Without a channel letter, LC switches every channel at once.
    EXPECT_EQ(unit.Respond("LC 0"), "lc 0");
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(unit.Channel(i).On) << "channel " << i;
    }
    EXPECT_EQ(unit.Respond("LC 1"), "lc 1");
    // Channel D was never switched on its own, so this shows that the bare LC 1 reached it.
    EXPECT_TRUE(unit.Channel(3).On);
}

// No clock is moved here, yet successive TE queries show A warming, so the temperatures advance
// between Respond calls.
TEST(SimUnitTest, TemperatureRisesWhileOnAndFallsWhenOff) {
    SimUnit unit;
    unit.Respond("IY E 1800");
    unit.Respond("LC E 1");
    std::array<int, 4> previous = ControllerTemps(unit.Respond("TE"));
    for (int tick = 0; tick < 3; ++tick) {
        const std::array<int, 4> now = ControllerTemps(unit.Respond("TE"));
        EXPECT_GT(now[0], previous[0]) << "tick " << tick;
        // B was never switched on and keeps reading 25.
        EXPECT_EQ(now[1], 25) << "a dark channel stays at ambient";
        previous = now;
    }
    const std::string lit = unit.Respond("VT");
    EXPECT_NE(lit, "vt 24000,0,0,0,0,0") << "a lit channel reads an LED voltage";

    unit.Respond("LC 0");
    const int hot = previous[0];
    // A single query after switching off already reads below the hottest value seen.
    EXPECT_LT(ControllerTemps(unit.Respond("TE"))[0], hot);
    EXPECT_EQ(unit.Respond("VT"), "vt 24000,0,0,0,0,0");
}

// A layout entry is the number of channels the module starting there spans. A 0 inside a span
// reports that module's serial with count 0. A 0 outside any span reports serial 00000, count 0
// and limits 0,0. Serials count up from the base 301, one per module, padded to five digits.
TEST(SimUnitTest, LayoutsReportModulesPerChannel) {
    struct Row {
        const char* Name;
        std::array<int, 4> Layout;
        std::array<const char*, 4> ModuleReplies; // "ILA A" to "ILA D"
        std::array<const char*, 4> LimitReplies;  // "ILB A" to "ILB D"
    };
    const Row rows[] = {
        {"one module per channel",
         {1, 1, 1, 1},
         {"il 00301,1", "il 00302,1", "il 00303,1", "il 00304,1"},
         {"il 1800,200", "il 1800,200", "il 1800,200", "il 1800,200"}},
        {"a module on A and B reports its serial on both",
         {2, 0, 1, 1},
         {"il 00301,2", "il 00301,0", "il 00302,1", "il 00303,1"},
         {"il 1800,200", "il 1800,200", "il 1800,200", "il 1800,200"}},
        {"one module spanning all four channels",
         {4, 0, 0, 0},
         {"il 00301,4", "il 00301,0", "il 00301,0", "il 00301,0"},
         {"il 1800,200", "il 1800,200", "il 1800,200", "il 1800,200"}},
        {"free channels report no module and no limits",
         {1, 0, 0, 1},
         {"il 00301,1", "il 00000,0", "il 00000,0", "il 00302,1"},
         {"il 1800,200", "il 0,0", "il 0,0", "il 1800,200"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        SimUnit unit;
        unit.SetLayout(row.Layout, 301);
        const std::string letters = "ABCD";
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(unit.Respond(std::string("ILA ") + letters[i]), row.ModuleReplies[i]);
            EXPECT_EQ(unit.Respond(std::string("ILB ") + letters[i]), row.LimitReplies[i]);
        }
    }
    SimUnit unit;
    // A span of 5 does not fit in four channels.
    EXPECT_THROW(unit.SetLayout({5, 0, 0, 0}), std::invalid_argument);
}

TEST(SimUnitTest, VariantsAndFirmwareReleases) {
    SimUnit m35;
    m35.SetLayout({1, 1, 1, 0});
    m35.SetM35(true);
    // With SetM35 a module channel reports a part C, while a free channel keeps the zeros of a
    // plain module.
    EXPECT_EQ(m35.Respond("ILC A"), "il 1800,200,100,100,1000");
    EXPECT_EQ(m35.Respond("ILC D"), "il 0,0,0,0,0") << "a free channel has no part C";

    struct Row {
        const char* Name;
        const char* Major;
        const char* Minor;
        const char* Reply;
    };
    const Row rows[] = {
        {"at the release threshold", "4", "23", "vr 04,23"},
        {"one minor above the threshold", "4", "24", "vr 04,24"},
        {"major release 5", "5", "0", "vr 05,00"},
        {"three-digit minor kept whole", "5", "100", "vr 05,100"},
    };
    // Major and minor are padded to two digits, so "5" and "0" give "vr 05,00", while a
    // three-digit minor is written whole.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        SimIdentity identity;
        identity.FirmwareMajor = row.Major;
        identity.FirmwareMinor = row.Minor;
        SimUnit unit(identity);
        EXPECT_EQ(unit.Respond("VR"), row.Reply);
    }
}

TEST(SimUnitTest, MakerTextAnswersOneInfoQuery) {
    SimUnit unit;
    // Armed maker text answers only the next IF, checked as a starts-with through rfind at
    // position 0; the IF after it gets the ordinary hardware info.
    unit.ArmMakerText();
    const std::string first = unit.Respond("IF");
    EXPECT_EQ(first.rfind("Vantelmark", 0), 0u) << first;
    EXPECT_EQ(unit.Respond("IF"), "if RKM5,4.1,10001,1");
}

TEST(SimUnitTest, ErrorStateRidesOnMonitoringRepliesOnly) {
    SimUnit unit;
    unit.SetErrorCode(204);
    EXPECT_EQ(unit.Respond("ER"), "er 204");
    // The error code rides on VT and TE as ";er 204" and is not added to VR.
    EXPECT_EQ(unit.Respond("VT"), "vt 24000,0,0,0,0,0;er 204");
    EXPECT_EQ(unit.Respond("TE"), "te 25-24,25-24,25-24,25-24;er 204");
    EXPECT_EQ(unit.Respond("VR"), "vr 05,01") << "position-read replies stay clean";
    unit.SetErrorCode(0);
    EXPECT_EQ(unit.Respond("VT"), "vt 24000,0,0,0,0,0");

    // Every command is recorded in order, whatever its reply; the SetErrorCode calls are not
    // commands and do not appear.
    EXPECT_EQ(unit.ReceivedCommands(), (std::vector<std::string>{"ER", "VT", "TE", "VR", "VT"}));
}

// A drifting unit's readings wander the same way for the same seed; without drift, and for
// another seed, they do not follow the same course.
TEST(SimUnitTest, DriftIsOffUnlessAskedAndRepeatsForItsSeed) {
    // Builds one course of 120 replies, TE then VT sixty times, so even indexes hold TE replies
    // and odd ones VT; a negative seed leaves drift off.
    auto course = [](int seed) {
        SimUnit unit;
        if (seed >= 0) {
            unit.SetDrift(seed);
        }
        std::vector<std::string> replies;
        for (int i = 0; i < 60; ++i) {
            replies.push_back(unit.Respond("TE"));
            replies.push_back(unit.Respond("VT"));
        }
        return replies;
    };
    const std::vector<std::string> still = course(-1);
    // A dark unit without drift settles and then reads the same every time.
    EXPECT_EQ(still[100], still[118]);
    EXPECT_EQ(still[101], still[119]);
    const std::vector<std::string> drifting = course(3);
    EXPECT_EQ(drifting, course(3));
    EXPECT_NE(drifting, course(4));
    EXPECT_NE(drifting[100], drifting[118]);
    std::vector<int> inputs;
    // The first field of each VT reply, read after the "vt " prefix, must wander by more than 100
    // but less than 500 over the course.
    for (std::size_t i = 1; i < drifting.size(); i += 2) {
        inputs.push_back(std::stoi(drifting[i].substr(3)));
    }
    const auto [low, high] = std::minmax_element(inputs.begin(), inputs.end());
    EXPECT_GT(*high - *low, 100);
    EXPECT_LT(*high - *low, 500);
}
