/*
 * Turns the unit's text replies into page state, log lines and history readings. InterpretReply
 * splits off a status part, reads the head's first word and hands the rest to a reader for that
 * token, which fills the page's texts, set-points and sliders; one summary line is then logged to
 * the given target. InterpretTemperature and InterpretVoltage handle monitor replies and record
 * them with their timer number, so only the first polling page records. All readers share one
 * position into the head, advanced by NextToken. ChangeModuleKey moves a module's key and retitles
 * the selected tab when a Tessel serial changes.
 */
#include "unit/CLumatrelDlg.h"

#include "platform/Format.h"
#include "platform/Numbers.h"
#include "protocol/NextToken.h"
#include "protocol/Readings.h"
#include "protocol/ReplyParts.h"
#include "protocol/StatusCodes.h"
#include "unit/PageHost.h"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace {

// The first argument of every summary and status line is a text; the formats stay verbatim.
std::string Line(const char* format, const std::string& text) {
    return Format(format, text.c_str());
}

// Splits off the status part and logs its code, except for Vantelmark replies, whose
// status part is text of their own.
ReplyParts TakeStatusPart(CLumatrelDlg& page, const std::string& reply, int target) {
    ReplyParts parts = SplitReplyStatus(reply);
    // Vantelmark replies keep their status part for their own summary line; for every other reply
    // the error is logged ahead of the summary, and the parts are returned either way.
    if (parts.HasStatus && !BeginsWithVantelmark(reply)) {
        page.AppendLog(Line("++ Error: %s", StatusCodeText(StatusPartCode(parts.StatusPart))),
                       target);
    }
    return parts;
}

// Moves a channel's slider to its set-point; the slider keeps it within its range.
void MoveSlider(CLumatrelDlg& page, std::size_t channel) {
    // A scale of zero or less counts as 1 so the division is defined. Example: set-point 1000 with
    // scale 5 asks for position 200, which SetSliderPos then keeps within the slider's range.
    const std::int32_t scale = page.SliderScale > 0 ? page.SliderScale : 1;
    page.Controls.Channels[channel].SetSliderPos(page.CurrentSetpoint[channel] / scale);
}

// Four readings "controller-Tessel", comma-separated, channels A to D.
void TakeTemperatures(CLumatrelDlg& page, const std::string& head, std::int32_t& position) {
    // All four groups are read first, each continuing from where the last ended in the shared
    // position.
    std::array<std::string, 4> groups;
    for (std::string& group : groups) {
        group = NextToken(head, ",", position);
    }
    for (std::size_t c = 0; c < 4; ++c) {
        TemperaturePair pair = SplitTemperatureGroup(groups[c]);
        page.TemperatureText[c] = std::move(pair.Controller);
        page.TesselTemperatureText[c] = std::move(pair.Tessel);
    }
}

// Input voltage, analog voltage, then the four LED voltage readings converted to mV.
void TakeVoltages(CLumatrelDlg& page, const std::string& head, std::int32_t& position) {
    page.InputVoltageText = NextToken(head, ",", position);
    page.AnalogVoltageText = NextToken(head, ",", position);
    for (std::size_t c = 0; c < 4; ++c) {
        // LedMillivolts' result is cut to an int and shown in decimal.
        page.VoltageText[c] =
            Format("%d", static_cast<int>(LedMillivolts(NextToken(head, ",", position))));
    }
}

// The four currents of a list reply; on an M35 unit channel A drives the whole module, so
// it takes the largest.
void TakeCurrentList(CLumatrelDlg& page, const std::array<std::string, 4>& values) {
    for (std::size_t c = 0; c < 4; ++c) {
        page.CurrentSetpoint[c] = ReadInteger(values[c]);
    }
    // Example: 500, 800, 300 and 0 become 800, 800, 300 and 0 on an M35 unit.
    if (page.IsM35) {
        page.CurrentSetpoint[0] =
            *std::max_element(page.CurrentSetpoint.begin(), page.CurrentSetpoint.end());
    }
    // Every slider moves, not only those whose value changed.
    for (std::size_t c = 0; c < 4; ++c) {
        MoveSlider(page, c);
    }
}

// Channel letters read back from a reply: E to H name the same channels as A to D.
std::optional<std::size_t> ReplyChannel(const std::string& letter) {
    static constexpr const char* kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
    for (std::size_t i = 0; i < 8; ++i) {
        if (letter == kLetters[i]) {
            // E gives 0 and H gives 3; lower case or longer text matches nothing.
            return i % 4;
        }
    }
    return std::nullopt;
}

// Module queries name their channel with A to D only.
std::optional<std::size_t> QueryChannel(const std::string& letter) {
    // Only a single upper-case letter from A to D counts.
    if (letter.size() == 1 && letter[0] >= 'A' && letter[0] <= 'D') {
        return static_cast<std::size_t>(letter[0] - 'A');
    }
    return std::nullopt;
}

std::string InterpretModuleInfo(CLumatrelDlg& page, const std::string& head, std::int32_t& position,
                                const std::string& command, int target) {
    // The command gets its own position, so the reply's position is left alone; its first word
    // picks the query and its second the channel.
    std::int32_t commandPosition = 0;
    const std::string query = NextToken(command, " ", commandPosition);
    const std::optional<std::size_t> channel =
        QueryChannel(NextToken(command, " ", commandPosition));

    if (query == "ILA") {
        // Built before any check, so this summary is returned even when no channel is found and
        // nothing else changes.
        const std::string summary = Line("Tessel EEPROM-Info part A: %s", head);
        if (!channel) {
            page.AppendLog("Cannot find Channel Adddres to map NumOfChannels", target);
            return summary;
        }
        const std::size_t c = *channel;
        const std::string old = page.TesselSerNrText[c];
        page.TesselSerNrText[c] = NextToken(head, ",", position);
        // When NextToken leaves position at -1 after the serial, no module count follows: the
        // channel counts zero modules and the serial keeps its leading zeros.
        if (position == -1) {
            page.ModulesInUse[c] = 0;
        } else {
            std::string& serial = page.TesselSerNrText[c];
            // Leading zeros go, so 0042 becomes 42; an all-zero serial becomes empty, since npos
            // is capped at the length.
            serial.erase(0, std::min(serial.find_first_not_of('0'), serial.size()));
            page.ModuleCountText[c] = NextToken(head, ",", position);
            page.ModulesInUse[c] = ReadInteger(page.ModuleCountText[c]);
        }
        // The key moves only when a known serial changes; a first serial on an empty text
        // registers nothing.
        if (page.TesselSerNrText[c] != old && !old.empty()) {
            page.ChangeModuleKey(old, page.TesselSerNrText[c]);
        }
        return summary;
    }
    if (query == "ILB") {
        if (channel) {
            const std::size_t c = *channel;
            const std::string old = page.CurrentMaxText[c];
            page.CurrentMaxText[c] = NextToken(head, ",", position);
            // The maximum is taken, with mA appended, only when a minimum follows it; otherwise
            // the previous maximum is put back. The entries are shown either way.
            if (position > 0) {
                page.CurrentMinText[c] = NextToken(head, ",", position);
                page.CurrentMaxText[c] += "mA";
            } else {
                page.CurrentMaxText[c] = old;
            }
            page.ShowEntries();
        }
        return Line("Tessel II EEPROM-Info part B: %s", head);
    }
    if (query == "ILC") {
        if (channel) {
            // The values start behind the three characters "il ".
            position = 3;
            std::array<std::int32_t, 5>& info = page.TesselInfoC[*channel];
            info[0] = ReadInteger(NextToken(head, ",", position));
            // The first value is always read, the rest only while position stays above 0; entries
            // not reached keep what they held before.
            for (std::size_t k = 1; k < 5 && position > 0; ++k) {
                info[k] = ReadInteger(NextToken(head, ",", position));
            }
        }
        return Line("Tessel II EEPROM-Info part C: %s", head);
    }
    // An il reply to any other query changes nothing on the page.
    return "Wrong Command";
}

std::string InterpretCurrents(CLumatrelDlg& page, const std::string& reply, const std::string& head,
                              std::int32_t& position, const std::string& command) {
    std::string summary;
    if (command == "IY") {
        summary = Line("actual values of current for channel A B C D read: %s", reply);
        // The IY list is read with its own position from the head's start, skipping the first
        // word; values after the list ends stay empty.
        std::int32_t listPosition = 0;
        NextToken(head, " ", listPosition);
        std::array<std::string, 4> values;
        for (std::string& value : values) {
            if (listPosition == -1) {
                break;
            }
            value = NextToken(head, ",", listPosition);
        }
        // The history keeps the currents as the unit reported them, before the M35 rule.
        std::array<std::int32_t, 4> readBack{};
        for (std::size_t c = 0; c < 4; ++c) {
            readBack[c] = ReadInteger(values[c]);
        }
        // Recorded before TakeCurrentList so the read-back keeps each channel's own value.
        // Example: 500, 800, 300, 0 on an M35 unit record 500 as A's read-back and then 800 as A's
        // set-point.
        page.RecordReading(CurrentReadBackReading(readBack));
        TakeCurrentList(page, values);
        page.RecordReading(SetpointReading(page.CurrentSetpoint));
    } else if (!command.empty() && command.back() == 'W') {
        summary = Line("Default value(s) of current set for channel(s): %s", reply);
    } else {
        summary = Line("Current setting value(s) updated according to: %s", reply);
        const std::string first = NextToken(head, " ,", position);
        // A channel letter names one channel, E to H standing for A to D: A 500 sets channel A to
        // 500 and moves only its slider. Otherwise the first word is the first value of a
        // four-value list.
        if (const std::optional<std::size_t> channel = ReplyChannel(first)) {
            page.CurrentSetpoint[*channel] = ReadInteger(NextToken(head, " ", position));
            MoveSlider(page, *channel);
        } else {
            std::array<std::string, 4> values = {first, NextToken(head, ",", position), {}, {}};
            // Values after the list ends stay empty.
            for (std::size_t k = 2; k < 4 && position != -1; ++k) {
                values[k] = NextToken(head, ",", position);
            }
            TakeCurrentList(page, values);
        }
        page.RecordReading(SetpointReading(page.CurrentSetpoint));
    }
    page.ShowEntries();
    return summary;
}

std::string InterpretOperatingMode(CLumatrelDlg& page, const std::string& head,
                                   std::int32_t& position, const std::string& command, int target) {
    static constexpr const char* kModeNames[] = {"Bulb-Mode", "Commmand-Mode",
                                                 "PWM Controlled-Mode", "Analog Controlled-Mode"};
    const std::string mode = NextToken(head, " ", position);
    const char* name = "undefined";
    // Any mode text other than a single digit 0 to 3 leaves mode 1 set and the name undefined.
    page.OperatingMode = 1;
    if (mode.size() == 1 && mode[0] >= '0' && mode[0] <= '3') {
        page.OperatingMode = mode[0] - '0';
        name = kModeNames[page.OperatingMode];
    }
    // The page shows the mode the unit reports, whoever asked, so that what is on screen is
    // what the next saved configuration holds.
    page.ShowOperatingMode();
    // A MO query returns the mode as its summary; any other command that draws an mo reply logs
    // the new mode and returns a power-on notice instead.
    if (command == "MO") {
        return Format("Resp: %s, Current operation mode is: %s", head.c_str(), name);
    }
    page.AppendLog(Format("Operation mode set to: %s", name), target);
    return "New operation mode will come into effect after next power on!";
}

// "lc 1" or "lc 0" reports every channel's switch, "lc E 1" one channel's; a reply without a
// state (a refused command) leaves the boxes as they are.
void TakeSwitchStates(CLumatrelDlg& page, const std::string& head, std::int32_t& position) {
    const std::string first = NextToken(head, " ", position);
    auto state = [](const std::string& word) -> std::optional<bool> {
        if (word == "0" || word == "1") {
            return word == "1";
        }
        return std::nullopt;
    };
    // A state other than 0 or 1, or a first word that is neither a state nor a channel letter,
    // leaves every box as it is.
    if (const std::optional<bool> all = state(first)) {
        for (ChannelControls& channel : page.Controls.Channels) {
            channel.SetOnOff(*all);
        }
    } else if (const std::optional<std::size_t> channel = ReplyChannel(first)) {
        if (const std::optional<bool> one = state(NextToken(head, " ", position))) {
            page.Controls.Channels[*channel].SetOnOff(*one);
        }
    }
}

} // namespace

void CLumatrelDlg::InterpretReply(const std::string& reply, const std::string& command,
                                  int target) {
    // Any status error is logged here, ahead of the summary written at the end.
    const ReplyParts parts = TakeStatusPart(*this, reply, target);
    const std::string& head = parts.Head;
    std::int32_t position = 0;
    // The head's first word picks the reader; position then points behind it for that reader to
    // continue from.
    const std::string token = NextToken(head, " ", position);

    std::string summary;
    if (token.empty()) {
        summary = "Syntax: Command-Token not found";
    } else if (token == "vr") {
        const std::string major = NextToken(head, ",", position);
        const std::string minor = NextToken(head, ",", position);
        FirmwareText = Format("%s.%s", major.c_str(), minor.c_str());
        summary = Line("Firmware version reported: %s", head);
    } else if (token == "if") {
        // Only a reply to IF carries the serial, as its third comma-separated field; the two
        // fields before it are skipped.
        if (command == "IF") {
            NextToken(head, ",", position);
            NextToken(head, ",", position);
            SerNrText = NextToken(head, ",", position);
        }
        summary = Line("Hardware Info: %s", head);
    } else if (token == "il") {
        summary = InterpretModuleInfo(*this, head, position, command, target);
    } else if (token == "te") {
        TakeTemperatures(*this, head, position);
        RecordReading(TemperatureReading(TemperatureText, TesselTemperatureText));
        summary = Line("Temperatures values updatetd: %s", head);
    } else if (token == "vt") {
        TakeVoltages(*this, head, position);
        RecordReading(VoltageReading(VoltageText, InputVoltageText, AnalogVoltageText));
        summary = Line("Voltages updated: %s", reply);
    } else if (token == "lc") {
        TakeSwitchStates(*this, head, position);
        summary = Line("Switch LC on/off: %s", reply);
    } else if (token == "iy") {
        summary = InterpretCurrents(*this, reply, head, position, command);
    } else if (token == "id") {
        // Read from the head: a status part after the id is no part of it.
        DeviceIdText = NextToken(head, " ", position);
        ShowEntries();
        summary = Line("Device ID set: %s", reply);
    } else if (token == "mo") {
        summary = InterpretOperatingMode(*this, head, position, command, target);
    } else if (token == "sd") {
        summary = Line("Activate Shutdown Input: %s", reply);
    } else if (token == "fa") {
        summary = Line("Control Flags A: %s", reply);
    } else if (token == "fb") {
        summary = Line("Control Flags B: %s", reply);
    } else if (token == "fc") {
        summary = Line("Control Flags C: %s", reply);
    } else if (token == "st") {
        summary = Line("set temperature limits: %s", reply);
    } else if (token == "sv") {
        summary = Line("set voltage limits: %s", reply);
    } else if (token == "ip") {
        const std::string kind = NextToken(head, " ", position);
        const std::string address = NextToken(head, " ", position);
        // M names a static address, D one from DHCP; any other kind shows a plain address.
        summary = kind == "M"   ? Line("static IP-Address: %s", address)
                  : kind == "D" ? Line("DHCP IP-Address: %s", address)
                                : Line("IP-Address: %s", address);
    } else if (token == "er") {
        const std::int32_t code = ReadInteger(NextToken(head, " ", position));
        RecordReading(ErrorCodeReading(code));
        // Code 0 is logged under the RKM5 label and any other as an error; both are recorded in
        // the history.
        summary = Line(code == 0 ? "RKM5: %s" : "++ Error: %s", StatusCodeText(code));
    } else if (MentionsVantelmark(reply)) {
        summary = Format("** %s ** %s **", reply.c_str(), parts.StatusPart.c_str());
    } else {
        summary = Line("++ reponse starts with unknown token: %s", reply);
    }
    AppendLog(summary, target);
}

void CLumatrelDlg::InterpretTemperature(const std::string& reply) {
    const ReplyParts parts = TakeStatusPart(*this, reply, 0);
    std::int32_t position = 0;
    const std::string token = NextToken(parts.Head, " ", position);
    if (token.empty()) {
        AppendLog("++ Error: Invalid or no response from device", 0);
    } else if (token == "te") {
        TakeTemperatures(*this, parts.Head, position);
        // Timer 1 is passed so RecordReading lets only the first polling page in tab order record
        // it; a good reply adds no log line.
        RecordReading(TemperatureReading(TemperatureText, TesselTemperatureText), 1);
    } else if (MentionsVantelmark(parts.Head)) {
        AppendLog(Format("** %s ** %s **", parts.Head.c_str(), parts.StatusPart.c_str()), 0);
    } else {
        AppendLog(Line("Wrong response to TE command: %s", parts.Head), 0);
    }
}

void CLumatrelDlg::InterpretVoltage(const std::string& reply) {
    const ReplyParts parts = TakeStatusPart(*this, reply, 0);
    std::int32_t position = 0;
    const std::string token = NextToken(parts.Head, " ", position);
    if (token.empty()) {
        AppendLog("Syntax: Command-Token not found", 0);
    } else if (token == "vt") {
        TakeVoltages(*this, parts.Head, position);
        // Timer 2 lets only the first page polling voltages into this history record; a good reply
        // adds no log line.
        RecordReading(VoltageReading(VoltageText, InputVoltageText, AnalogVoltageText), 2);
    } else if (MentionsVantelmark(parts.Head)) {
        AppendLog(Format("** %s ** %s **", parts.Head.c_str(), parts.StatusPart.c_str()), 0);
    } else {
        AppendLog(Line("Wrong response to VT command: %s", parts.Head), 0);
    }
}

void CLumatrelDlg::ChangeModuleKey(const std::string& oldSerial, const std::string& newSerial) {
    // The old key is released before the new one is registered; the page keeps the new key even
    // without a window.
    const std::int32_t key = ReadInteger(newSerial);
    if (SystemWindow != nullptr) {
        SystemWindow->ReleaseModuleKey(ReadInteger(oldSerial));
    }
    TesselGroupSerNr = key;
    if (SystemWindow == nullptr) {
        return;
    }
    SystemWindow->RegisterModuleKey(key);

    const std::optional<PageHost::TabItem> item = SystemWindow->SelectedTabItem();
    if (!item) {
        return;
    }
    // The tab's title is read into a buffer of 255 characters; keep whole UTF-8 sequences.
    std::string title;
    std::size_t characters = 0;
    // Characters are counted by UTF-8 lead bytes, so a sequence of several bytes counts once; the
    // 256th lead byte ends the copy, and every byte of the 255th character is kept.
    for (std::size_t i = 0; i < item->Title.size(); ++i) {
        const bool continuation = (static_cast<unsigned char>(item->Title[i]) & 0xC0) == 0x80;
        if (!continuation && ++characters > 255) {
            break;
        }
        title += item->Title[i];
    }
    const std::size_t cut = title.find("TesselSerNr:");
    // Everything from the marker on is replaced, and a title without the marker is replaced whole.
    // Example: key 42 makes the title end in TesselSerNr:0042.
    title.erase(cut == std::string::npos ? 0 : cut);
    title += Format("TesselSerNr:%04d", static_cast<int>(key));
    SystemWindow->SetTabTitle(title, item->Image, -1);
}
