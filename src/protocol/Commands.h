#pragma once

#include <cstdint>
#include <string>

// The command texts formed from values. The current and switch commands name the channels
// E to H (channels A to D); the switch commands name A to D instead under the manual channel
// assignment, so their letter is the caller's.

// A channel's current; an M35 unit takes channel A's current without a letter ("IY 500").
std::string CurrentCommand(int channel, int value, bool isM35);
// The current of the channel the letter names ("IY F 500").
std::string CurrentCommandFor(char letter, int value);
// A channel's switch ("LC E 1").
std::string SwitchCommand(char letter, int state);
// The log line that goes with a switch command; channel counts from 0.
std::string SwitchNotice(int channel, char letter, int state);
// The operating mode ("MO 2").
std::string ModeCommand(std::int32_t mode);
