/*
 * Checks the command texts sent to a unit. Channel index 0 to 3 is written as letter E to H,
 * except that with the M35 flag channel 0 has no letter. SwitchNotice numbers the LED from 1 and
 * quotes the command it sends.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "protocol/Commands.h"

namespace {

struct CommandCase {
    const char* name;
    // A builder rather than a string, so each command is formed when its own test runs and a throw
    // or failure shows under that row's name.
    std::function<std::string()> build;
    std::string text;
};

class CommandTexts : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandTexts, AreFormedAsTheUnitTakesThem) {
    EXPECT_EQ(GetParam().build(), GetParam().text);
}

// Each row pairs one call with the exact text expected. CurrentCommandFor and SwitchCommand take
// the letter as given.
INSTANTIATE_TEST_SUITE_P(
    Rows, CommandTexts,
    ::testing::Values(CommandCase{"CurrentNamesChannelAasE",
                                  [] { return CurrentCommand(0, 500, false); }, "IY E 500"},
                      CommandCase{"CurrentNamesChannelDasH",
                                  [] { return CurrentCommand(3, 1800, false); }, "IY H 1800"},
                      CommandCase{"M35TakesChannelAWithoutLetter",
                                  [] { return CurrentCommand(0, 700, true); }, "IY 700"},
                      CommandCase{"M35NamesItsOtherChannels",
                                  [] { return CurrentCommand(1, 700, true); }, "IY F 700"},
                      CommandCase{"CurrentForALetter", [] { return CurrentCommandFor('B', 200); },
                                  "IY B 200"},
                      CommandCase{"SwitchOn", [] { return SwitchCommand('G', 1); }, "LC G 1"},
                      CommandCase{"SwitchOff", [] { return SwitchCommand('A', 0); }, "LC A 0"},
                      CommandCase{"SwitchOnNotice", [] { return SwitchNotice(2, 'G', 1); },
                                  "LED 3 switched on, Send: LC G 1"},
                      CommandCase{"SwitchOffNotice", [] { return SwitchNotice(0, 'A', 0); },
                                  "LED 1 switched off, Send: LC A 0"},
                      CommandCase{"Mode", [] { return ModeCommand(2); }, "MO 2"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
