/*
 * Builds command texts and log lines from channel numbers, letters and values.
 */
#include "protocol/Commands.h"

#include "platform/Format.h"

std::string CurrentCommand(int channel, int value, bool isM35) {
    if (channel == 0 && isM35) {
        return Format("IY %d", value);
    }
    // Channel 0 maps to 'E' and channel 1 to 'F', so channel 1 with value 500 gives "IY F 500".
    return CurrentCommandFor(static_cast<char>('E' + channel), value);
}

std::string CurrentCommandFor(char letter, int value) {
    return Format("IY %c %d", letter, value);
}

std::string SwitchCommand(char letter, int state) {
    return Format("LC %c %d", letter, state);
}

std::string SwitchNotice(int channel, char letter, int state) {
    // Channel 2 is logged as LED 3; any state other than 1 is logged as switched off.
    return Format(state == 1 ? "LED %d switched on, Send: LC %c 1"
                             : "LED %d switched off, Send: LC %c 0",
                  channel + 1, letter);
}

std::string ModeCommand(std::int32_t mode) {
    return "MO " + std::to_string(mode);
}
