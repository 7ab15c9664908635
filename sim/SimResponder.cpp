/*
 * Simulates the unit's command interpreter. Respond builds a Responder for one command, which
 * splits it into whitespace-separated words and matches the first word case-insensitively. It
 * returns the reply text, reading and changing the shared SimUnitState as it goes. Replies begin
 * with the command token in lower case, and failures append ";er" with a code for an unknown
 * command, an unknown parameter or a value out of range. Each TE read moves simulated temperatures
 * a step and, with drift on, advances a step counter, so repeated reads change.
 */
#include "SimResponder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace {

constexpr int kUnknownCommand = 100;
constexpr int kUnknownParameter = 101;
constexpr int kOutOfRange = 102;
constexpr int kAmbientTemp = 25;

// Runs of separators produce no empty words, so "IY  A 5" gives three words.
std::vector<std::string> SplitWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!word.empty()) {
                words.push_back(word);
                word.clear();
            }
        } else {
            word += c;
        }
    }
    if (!word.empty()) {
        words.push_back(word);
    }
    return words;
}

std::string ToUpper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

std::string ToLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// A whole word of decimal digits; anything else is no number.
std::optional<int> ParseNumber(std::string_view text) {
    // Nine digits at most keep any accepted value within int; from_chars rejects "+1", leaves
    // "12a" unfinished, and a parsed "-1" is refused by the sign check.
    if (text.empty() || text.size() > 9) {
        return std::nullopt;
    }
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

// "A" to "D" name channels 0 to 3; with aliases, "E" to "H" name them too.
std::optional<int> ChannelOf(const std::string& word, bool aliases) {
    if (word.size() != 1) {
        return std::nullopt;
    }
    char c = word[0];
    if (c >= 'A' && c <= 'D') {
        // "C" gives 2, and with aliases "G" gives 2 as well; lower-case letters are never
        // channels, since words arrive as typed.
        return c - 'A';
    }
    if (aliases && c >= 'E' && c <= 'H') {
        return c - 'E';
    }
    return std::nullopt;
}

std::string WithStatus(const std::string& head, int code) {
    return head + ";er " + std::to_string(code);
}

// Clients read the release with fixed two-digit fields ("vr 04,24").
std::string TwoDigits(const std::string& number) {
    // "4" becomes "04" and "12" stays; longer numbers are not cut.
    return number.size() < 2 ? std::string(2 - number.size(), '0') + number : number;
}

std::string PaddedSerial(std::int32_t serial) {
    std::string text = std::to_string(serial);
    // Zero-padded to five digits: 42 gives "00042".
    return text.size() < 5 ? std::string(5 - text.size(), '0') + text : text;
}

std::string JoinCurrents(const SimUnitState& state) {
    std::string text;
    for (std::size_t i = 0; i < state.Channels.size(); ++i) {
        if (i != 0) {
            text += ',';
        }
        text += std::to_string(state.Channels[i].Current);
    }
    return text;
}

bool InRange(const SimChannel& channel, int value) {
    return value >= channel.CurrentMin && value <= channel.CurrentMax;
}

bool HasModule(const SimChannel& channel) {
    return channel.TesselSerNr != 0;
}

// One step of the temperatures towards where the current and switch state drive them, so that
// successive readings of a lit channel climb and those of a dark one settle back.
void StepTemperatures(SimChannel& channel) {
    // A switched-off channel heats as if its current were 0. With current 600 on, the controller
    // target is 25 + 600/60 = 35 and the module target 24 + 600/40 = 39; without a module the
    // module reading aims at 0.
    const int load = channel.On ? channel.Current : 0;
    const int controllerTarget = kAmbientTemp + load / 60;
    const int tesselTarget = HasModule(channel) ? kAmbientTemp - 1 + load / 40 : 0;
    auto step = [](std::int32_t& value, int target) {
        const int diff = target - value;
        if (diff != 0) {
            // Each step moves a third of the gap but at least 1, so from 25 towards 35 the
            // controller reads 28, 30, 31, 32 and so on, landing exactly on the target.
            const int move = std::max(1, std::abs(diff) / 3);
            value += diff > 0 ? move : -move;
        }
    };
    step(channel.ControllerTemp, controllerTarget);
    step(channel.TesselTemp, tesselTarget);
}

// How far a drifting reading lies from where it stands: a slow wave of the given amplitude,
// 40 readings a period (2 minutes at one every 3 s), its phase set by the seed and the
// channel.
int Drift(const SimUnitState& state, int channel, int amplitude) {
    if (state.DriftSeed < 0) {
        return 0;
    }
    constexpr double kPi = 3.14159265358979323846;
    // The second sine runs 3.7 times as fast at 40% of the amplitude, so the sum does not repeat
    // every 40 steps; seed and channel only shift the phase.
    const double phase =
        (static_cast<double>(state.DriftStep) + 37.0 * state.DriftSeed + 23.0 * channel) / 40.0;
    return static_cast<int>(std::lround(amplitude * std::sin(2 * kPi * phase) +
                                        0.4 * amplitude * std::sin(2 * kPi * phase * 3.7)));
}

// The LED voltage reading in the unit's raw steps of 18.4 mV.
std::int32_t LedVoltageReading(const SimChannel& channel) {
    if (!channel.On || !HasModule(channel)) {
        return 0;
    }
    // For current 500 this gives 32000 mV, and 320000 / 184 = 1739 steps after integer division.
    const std::int32_t millivolts = 30000 + channel.Current * 4;
    return millivolts * 10 / 184;
}

class Responder {
public:
    Responder(SimUnitState& state, const std::string& command)
        : m_state(state), m_words(SplitWords(command)) {}

    std::string Run() {
        if (m_words.empty()) {
            return "er " + std::to_string(kUnknownCommand);
        }
        // m_token is used for matching, and m_reply echoes the first word lowered, so "Mo 2" and
        // "MO 2" both reply with "mo".
        m_token = ToUpper(m_words[0]);
        m_reply = ToLower(m_words[0]);
        if (m_token == "IF") {
            return InfoCommand();
        }
        // Query tokens answer only without arguments; with extra words they fall through to the
        // unknown-parameter branch below, not the unknown-command one.
        if (m_token == "VR" && m_words.size() == 1) {
            const SimIdentity& id = m_state.Identity;
            return "vr " +
                   (id.FirmwareTwoDigitMajor ? TwoDigits(id.FirmwareMajor) : id.FirmwareMajor) +
                   "," + TwoDigits(m_state.Identity.FirmwareMinor);
        }
        if (m_token == "ID") {
            return IdCommand();
        }
        if (m_token == "ILA" || m_token == "ILB" || m_token == "ILC") {
            return ModuleCommand();
        }
        if (m_token == "MO") {
            return ModeCommand();
        }
        if (m_token == "IY") {
            return CurrentCommand();
        }
        if (m_token == "LC") {
            return SwitchCommand();
        }
        if (m_token == "TE" && m_words.size() == 1) {
            return Monitoring(Temperatures());
        }
        if (m_token == "VT" && m_words.size() == 1) {
            return Monitoring(Voltages());
        }
        if (m_token == "ER" && m_words.size() == 1) {
            // Both token and code come from the state, so the reply need not start with "er".
            return m_state.ErrorReplyToken + " " + std::to_string(m_state.ErrorCode);
        }
        if ((m_token == "FA" || m_token == "FB" || m_token == "FC") && m_words.size() == 1) {
            return m_reply + (m_token == "FA" ? " 1" : " 0");
        }
        if (m_token == "IP" && m_words.size() == 1) {
            return "ip " + m_state.Identity.AddressKind + " " + m_state.Identity.IpAddress;
        }
        if (m_token == "ST") {
            return LimitCommand();
        }
        if (m_token == "SD" && m_words.size() == 1) {
            return "sd 0";
        }
        if (m_token == "SV" && m_words.size() == 1) {
            return "sv 18000,30000";
        }
        // Known query tokens given extra words get the unknown-parameter status; any other first
        // word is an unknown command.
        if (m_token == "VR" || m_token == "TE" || m_token == "VT" || m_token == "ER" ||
            m_token == "FA" || m_token == "FB" || m_token == "FC" || m_token == "IP" ||
            m_token == "SD" || m_token == "SV") {
            return WithStatus(m_reply, kUnknownParameter);
        }
        return WithStatus(m_reply, kUnknownCommand);
    }

private:
    std::string InfoCommand() {
        if (m_words.size() == 1) {
            // The maker text replaces the identity line once; clearing the flag makes the next IF
            // return the identity.
            if (m_state.MakerTextPending) {
                m_state.MakerTextPending = false;
                return SimResponder::MakerText();
            }
            const SimIdentity& id = m_state.Identity;
            return "if RKM5," + id.HardwareRev + "," + id.SerialNumber + "," + id.DeviceId;
        }
        auto channel = m_words.size() == 2 ? ChannelOf(m_words[1], false) : std::nullopt;
        if (!channel) {
            return WithStatus("if", kUnknownParameter);
        }
        // Channels A to D index these connector names; alias letters are not accepted here.
        static const char* const kConnectors[] = {"X8", "X9", "X10", "X11"};
        return "if " + m_words[1] + "," + kConnectors[*channel] + ",DRV " +
               m_state.Identity.HardwareRev;
    }

    std::string IdCommand() {
        // A numeric second word replaces the device id as typed, so "007" keeps its zeros; a
        // non-numeric word or more words are refused with no change.
        if (m_words.size() == 2 && ParseNumber(m_words[1])) {
            m_state.Identity.DeviceId = m_words[1];
        } else if (m_words.size() != 1) {
            return WithStatus("id", kUnknownParameter);
        }
        return "id " + m_state.Identity.DeviceId;
    }

    std::string ModuleCommand() {
        auto channel = m_words.size() == 2 ? ChannelOf(m_words[1], false) : std::nullopt;
        if (!channel) {
            return WithStatus("il", kUnknownParameter);
        }
        const SimChannel& ch = m_state.Channels[*channel];
        // The three tokens share one channel argument: ILA gives the padded module serial and
        // count, ILB the current maximum before the minimum, ILC the InfoC values.
        if (m_token == "ILA") {
            return "il " + PaddedSerial(ch.TesselSerNr) + "," + std::to_string(ch.ModuleCount);
        }
        if (m_token == "ILB") {
            return "il " + std::to_string(ch.CurrentMax) + "," + std::to_string(ch.CurrentMin);
        }
        std::string text = "il ";
        for (std::size_t i = 0; i < ch.InfoC.size(); ++i) {
            if (i != 0) {
                text += ',';
            }
            text += std::to_string(ch.InfoC[i]);
        }
        return text;
    }

    std::string ModeCommand() {
        if (m_words.size() == 2) {
            auto mode = ParseNumber(m_words[1]);
            if (!mode) {
                // Errors still report the stored mode with the status added; only 0 to 3 are
                // stored.
                return WithStatus("mo " + std::to_string(m_state.OperatingMode), kUnknownParameter);
            }
            if (*mode > 3) {
                return WithStatus("mo " + std::to_string(m_state.OperatingMode), kOutOfRange);
            }
            m_state.OperatingMode = *mode;
        } else if (m_words.size() != 1) {
            return WithStatus("mo", kUnknownParameter);
        }
        return "mo " + std::to_string(m_state.OperatingMode);
    }

    // "IY", "IY S": read-out; "IY <ch> <mA>": one channel (A-D or E-H); "IY <mA>": every
    // channel at once, the form an M35 module takes. A trailing "W" (a word of its own or
    // glued to the value) stores the value as default as well; the reply is the same.
    std::string CurrentCommand() {
        std::vector<std::string> args(m_words.begin() + 1, m_words.end());
        // "IY A 500W" and "IY A 500 W" both end as A, 500; a lone "W" is removed by the first
        // branch, so "IY W" is a read-out.
        if (!args.empty() && args.back() == "W") {
            args.pop_back();
        } else if (!args.empty() && args.back().size() > 1 && args.back().back() == 'W') {
            args.back().pop_back();
        }
        if (args.empty() || (args.size() == 1 && args[0] == "S")) {
            return "iy " + JoinCurrents(m_state);
        }
        if (args.size() == 2) {
            auto channel = ChannelOf(args[0], true);
            auto value = ParseNumber(args[1]);
            if (!channel || !value) {
                return WithStatus("iy", kUnknownParameter);
            }
            SimChannel& ch = m_state.Channels[*channel];
            if (!InRange(ch, *value)) {
                // Out of range leaves the channel unchanged and reports its present current.
                return WithStatus("iy " + args[0] + " " + std::to_string(ch.Current), kOutOfRange);
            }
            ch.Current = *value;
            return "iy " + args[0] + " " + std::to_string(ch.Current);
        }
        auto value = args.size() == 1 ? ParseNumber(args[0]) : std::nullopt;
        if (!value) {
            return WithStatus("iy", kUnknownParameter);
        }
        // Only channel 0's limits are checked before every channel is set.
        if (!InRange(m_state.Channels[0], *value)) {
            return WithStatus("iy " + JoinCurrents(m_state), kOutOfRange);
        }
        for (SimChannel& ch : m_state.Channels) {
            ch.Current = *value;
        }
        return "iy " + JoinCurrents(m_state);
    }

    // "LC <0|1>": every channel; "LC <ch> <0|1>": one channel (A-D or E-H).
    std::string SwitchCommand() {
        if (m_words.size() == 2) {
            auto on = ParseNumber(m_words[1]);
            // Only 0 and 1 are accepted; the reply echoes the argument as typed.
            if (!on || *on > 1) {
                return WithStatus("lc", kUnknownParameter);
            }
            for (SimChannel& ch : m_state.Channels) {
                ch.On = *on == 1;
            }
            return "lc " + m_words[1];
        }
        auto channel = m_words.size() == 3 ? ChannelOf(m_words[1], true) : std::nullopt;
        auto on = m_words.size() == 3 ? ParseNumber(m_words[2]) : std::nullopt;
        if (!channel || !on || *on > 1) {
            return WithStatus("lc", kUnknownParameter);
        }
        m_state.Channels[*channel].On = *on == 1;
        return "lc " + m_words[1] + " " + m_words[2];
    }

    // "ST <ch>": read the warning and maximum temperature; "ST <ch> <warn>,<max>": set them.
    std::string LimitCommand() {
        auto channel = m_words.size() >= 2 ? ChannelOf(m_words[1], false) : std::nullopt;
        if (!channel || m_words.size() > 3) {
            return WithStatus("st", kUnknownParameter);
        }
        SimChannel& ch = m_state.Channels[*channel];
        if (m_words.size() == 3) {
            const std::string& limits = m_words[2];
            const auto comma = limits.find(',');
            auto warn =
                comma == std::string::npos ? std::nullopt : ParseNumber(limits.substr(0, comma));
            auto max =
                comma == std::string::npos ? std::nullopt : ParseNumber(limits.substr(comma + 1));
            if (!warn || !max) {
                return WithStatus("st", kUnknownParameter);
            }
            // Limits must satisfy warn ≤ max ≤ 150: "ST A 60,80" stores both, "ST A 90,80" gets
            // the out-of-range status and changes nothing.
            if (*warn > *max || *max > 150) {
                return WithStatus("st", kOutOfRange);
            }
            ch.WarnTemp = *warn;
            ch.MaxTemp = *max;
        }
        return "st " + m_words[1] + " " + std::to_string(ch.WarnTemp) + "," +
               std::to_string(ch.MaxTemp);
    }

    std::string Temperatures() {
        std::string text = "te ";
        for (std::size_t i = 0; i < m_state.Channels.size(); ++i) {
            SimChannel& ch = m_state.Channels[i];
            // The step is stored, but drift is added only to the reported text; module readings
            // use drift channels 4 to 7 and the input voltage 8, giving each reading its own
            // phase.
            StepTemperatures(ch);
            if (i != 0) {
                text += ',';
            }
            const int channel = static_cast<int>(i);
            text += std::to_string(ch.ControllerTemp + Drift(m_state, channel, 4));
            text += '-';
            text += std::to_string(HasModule(ch) ? ch.TesselTemp + Drift(m_state, channel + 4, 6)
                                                 : ch.TesselTemp);
        }
        // The counter advances once per TE read, not per channel, and only while drift is on.
        if (m_state.DriftSeed >= 0) {
            ++m_state.DriftStep;
        }
        return text;
    }

    std::string Voltages() {
        std::string text = "vt " + std::to_string(m_state.InputVoltageMv + Drift(m_state, 8, 150)) +
                           "," + std::to_string(m_state.AnalogVoltageMv);
        for (const SimChannel& ch : m_state.Channels) {
            text += ',';
            text += std::to_string(LedVoltageReading(ch));
        }
        return text;
    }

    std::string Monitoring(const std::string& head) {
        // While the unit's error code is nonzero, TE and VT carry it as their status.
        return m_state.ErrorCode != 0 ? WithStatus(head, m_state.ErrorCode) : head;
    }

    SimUnitState& m_state;
    std::vector<std::string> m_words;
    std::string m_token; // upper case, for matching
    std::string m_reply; // the reply token: the command token in lower case
};

} // namespace

std::string SimResponder::Respond(SimUnitState& state, const std::string& command) {
    return Responder(state, command).Run();
}

const char* SimResponder::MakerText() {
    return "Vantelmark RKM5 LED controller";
}
