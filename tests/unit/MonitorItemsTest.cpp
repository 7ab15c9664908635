// The Monitor items and their toolbar buttons take the item's check mark as the present state.
#include "support/SimulatedPage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace {

// One case of choosing a monitor item. In every row the switch already holds the value the mark
// implies (on for an unchecked mark, off for a checked one), so a result equal to the old switch
// would also mean the mark was obeyed.
struct ItemRow {
    const char* Name;
    // Indexes kItems, kOnImages, kOffImages and Switch(). The toolbar button is 6 plus this value.
    std::size_t Item;    // 0 "Temperature", 1 "Voltage", 2 "Error"
    std::int32_t Switch; // the monitoring switch before the choice
    bool Checked;        // the item's check mark before the choice, unlike the switch
    bool FromToolbar;    // the toolbar button instead of the menu item
};

// gtest calls this to print a row in failure output, so rows show only by name.
void PrintTo(const ItemRow& row, std::ostream* os) {
    *os << row.Name;
}

// kItems, kOnImages and kOffImages are parallel arrays, each indexed by ItemRow::Item.
constexpr UnitCommand kItems[] = {UnitCommand::MonitorTemperature, UnitCommand::MonitorVoltage,
                                  UnitCommand::MonitorError};
constexpr int kOnImages[] = {UnitToolbarImage::TemperatureOn, UnitToolbarImage::VoltageOn,
                             UnitToolbarImage::ErrorOn};
constexpr int kOffImages[] = {UnitToolbarImage::TemperatureOff, UnitToolbarImage::VoltageOff,
                              UnitToolbarImage::ErrorOff};

class MonitorItem : public PageRig<Unlinked>, public ::testing::TestWithParam<ItemRow> {
protected:
    // Returns a reference, so a test can both seed the switch and read it back. Any item other
    // than 0 or 1 maps to MonitorError.
    std::int32_t& Switch(std::size_t item) {
        return item == 0   ? page.MonitorTemperature
               : item == 1 ? page.MonitorVoltage
                           : page.MonitorError;
    }
};

TEST_P(MonitorItem, TurnsItsSwitchToTheOppositeOfItsCheckMark) {
    const ItemRow& row = GetParam();
    Switch(row.Item) = row.Switch;
    page.Controls.MonitorChecked[row.Item] = row.Checked;
    // Buttons 6, 7 and 8 are the temperature, voltage and error slots of Toolbar.
    const std::size_t button = 6 + row.Item;

    if (row.FromToolbar) {
        page.OnToolbarButton(static_cast<int>(button));
    } else {
        page.OnMenuCommand(kItems[row.Item]);
    }

    // The expected state is the inverse of the mark. For example, Checked true with Switch 0 gives
    // on false: switch 0, mark cleared and the Off image.
    const bool on = !row.Checked;
    EXPECT_EQ(Switch(row.Item), on ? 1 : 0);
    EXPECT_EQ(page.Controls.MonitorChecked[row.Item], on);
    EXPECT_EQ(page.MenuBarState().IsChecked(kItems[row.Item]), on);
    EXPECT_EQ(page.Controls.Toolbar[button].Image, on ? kOnImages[row.Item] : kOffImages[row.Item]);
    // Without a link the switch only waits for the next connect.
    EXPECT_EQ(page.Controls.LogEntries.back(),
              "++ Error: No host connection to RKM5 device active.");
    // With no link, none of the three timers is started. The failure message names the timer id.
    for (int id : {1, 2, 3}) {
        EXPECT_FALSE(page.Timers().IsTimerRunning(id)) << id;
    }
}

// The name generator turns each row's Name into its test name. The last two rows go through the
// toolbar path instead of the menu.
INSTANTIATE_TEST_SUITE_P(
    Rows, MonitorItem,
    ::testing::Values(ItemRow{"UncheckedTemperatureTurnsOnAnOnSwitch", 0, 1, false, false},
                      ItemRow{"CheckedTemperatureTurnsOffAnOffSwitch", 0, 0, true, false},
                      ItemRow{"UncheckedVoltageTurnsOnAnOnSwitch", 1, 1, false, false},
                      ItemRow{"CheckedVoltageTurnsOffAnOffSwitch", 1, 0, true, false},
                      ItemRow{"UncheckedErrorTurnsOnAnOnSwitch", 2, 1, false, false},
                      ItemRow{"CheckedErrorTurnsOffAnOffSwitch", 2, 0, true, false},
                      ItemRow{"TheTemperatureButtonGoesByTheMarkToo", 0, 0, true, true},
                      ItemRow{"TheErrorButtonGoesByTheMarkToo", 2, 1, false, true}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
