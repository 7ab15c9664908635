// How the identification and the read-back of the set currents take short "IY" replies.
#include "support/SimulatedPage.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using Currents = std::array<std::int32_t, 4>;

// The current commands a unit received ("IY B 200"), not the "IY" read-outs.
Lines CurrentCommands(const SimUnit& unit) {
    Lines sent;
    for (const std::string& command : unit.ReceivedCommands()) {
        if (command.rfind("IY ", 0) == 0) {
            sent.push_back(command);
        }
    }
    return sent;
}

struct SequenceRow {
    const char* Name;
    const char* Reply; // the unit's answer to the identification's "IY"
    bool WasM35;       // the page still takes the unit for an M35 from an earlier connect
    Lines Corrected;   // the channels brought back to 200 mA, being above their 1800 mA
};

void PrintTo(const SequenceRow& row, std::ostream* os) {
    *os << row.Name;
}

class IdentifyCurrents : public SimulatedPage, public ::testing::WithParamInterface<SequenceRow> {};

// The identification reads the first two values always and the others only while the reply
// goes on; a value it does not find is 0, which no module's maximum is below.
TEST_P(IdentifyCurrents, ReadsTheValuesTheReplyHolds) {
    const SequenceRow& row = GetParam();
    unit.QueueReply("IY", row.Reply);
    Connect();
    page.IsM35 = row.WasM35;
    page.IdentifyUnit();
    ASSERT_NE(page.Link, nullptr);
    EXPECT_EQ(CurrentCommands(unit), row.Corrected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, IdentifyCurrents,
    ::testing::Values(
        SequenceRow{"OneValue", "iy 1900", false, {"IY A 200"}},
        SequenceRow{"TwoValues", "iy 1900,1900", false, {"IY A 200", "IY B 200"}},
        SequenceRow{
            "ThreeValues", "iy 1900,1900,1900", false, {"IY A 200", "IY B 200", "IY C 200"}},
        SequenceRow{"FourValues",
                    "iy 1900,1900,1900,1900",
                    false,
                    {"IY A 200", "IY B 200", "IY C 200", "IY D 200"}},
        SequenceRow{"NoValues", "iy", false, {}},
        // The read-back that follows applies the M35 rule; here channel A keeps its own value.
        SequenceRow{"OnAnM35UnitChannelAKeepsItsOwnValue", "iy 100,1900", true, {"IY B 200"}}),
    [](const auto& info) { return std::string(info.param.Name); });

struct ReadBackRow {
    const char* Name;
    const char* Reply; // the unit's answer to the read-back's "IY"
    bool M35;
    Currents Setpoints;
};

void PrintTo(const ReadBackRow& row, std::ostream* os) {
    *os << row.Name;
}

class ReadUnitCurrents : public SimulatedPage, public ::testing::WithParamInterface<ReadBackRow> {};

// As the switch between the views does it: the firmware, part C where it is known, and the set
// currents, each value the reply does not hold being 0.
TEST_P(ReadUnitCurrents, TakesTheSetCurrentsTheUnitReports) {
    const ReadBackRow& row = GetParam();
    unit.SetM35(row.M35);
    unit.QueueReply("IY", row.Reply);
    Connect();
    page.CurrentSetpoint = {900, 900, 900, 900};
    page.ReadUnitCurrents();
    EXPECT_EQ(unit.ReceivedCommands(), (Lines{"VR", "ILC A", "ILC B", "ILC C", "ILC D", "IY"}));
    EXPECT_EQ(page.IsM35, row.M35);
    EXPECT_EQ(page.CurrentSetpoint, row.Setpoints);
    for (std::size_t c = 0; c < 4; ++c) {
        EXPECT_EQ(page.Controls.Channels[c].CurrentEdit, std::to_string(row.Setpoints[c]));
    }
    EXPECT_EQ(page.Controls.LogEntries.back(),
              std::string("actual values of current for channel A B C D read: ") + row.Reply);
    EXPECT_TRUE(CurrentCommands(unit).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ReadUnitCurrents,
    ::testing::Values(
        ReadBackRow{"OneValue", "iy 700", false, {700, 0, 0, 0}},
        ReadBackRow{"ThreeValues", "iy 700,600,500", false, {700, 600, 500, 0}},
        // Read as a read-out of four missing values, not as no read-out at all.
        ReadBackRow{"NoValues", "iy", false, {0, 0, 0, 0}},
        ReadBackRow{"OnAnM35UnitChannelATakesTheLargest", "iy 300,900", true, {900, 900, 0, 0}}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
