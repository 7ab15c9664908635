#include "platform/UserProfile.h"

#include "platform/Format.h"
#include "platform/IniFile.h"
#include "platform/ProfilePaths.h"

#include <array>
#include <charconv>
#include <cmath>

namespace {

constexpr const char* kStartWithLastConfig = "StartWithLastConfig";
constexpr const char* kLogFile = "LOG_FILE";
constexpr const char* kShowArrivalTimes = "ShowArrivalTimes";
constexpr const char* kOverviewSection = "Overview";
constexpr const char* kLimitKeys[] = {"TemperatureLow", "TemperatureHigh", "InputVoltageLow",
                                      "InputVoltageHigh"};

// The profile is ours, so it is UTF-8: a log path in any script survives.
IniFile LoadProfile(const std::string& profilePath) {
    IniFile profile(IniEncoding::Utf8);
    profile.Load(profilePath);
    return profile;
}

bool Store(const std::string& profilePath, std::string_view section, std::string_view key,
           std::string_view value, std::string* error) {
    auto fail = [&](std::string reason) {
        if (error != nullptr) {
            *error = std::move(reason);
        }
        return false;
    };
    if (value.find_first_of("\r\n") != std::string_view::npos) {
        return fail(Format("Cannot store a value with a line end in %s", profilePath.c_str()));
    }
    const size_t slash = profilePath.rfind('/');
    std::string reason;
    if (slash != std::string::npos && slash > 0 &&
        !CreateFolders(profilePath.substr(0, slash), &reason)) {
        return fail(reason);
    }
    IniFile profile(IniEncoding::Utf8);
    if (!profile.Load(profilePath) || !profile.WriteString(section, key, QuotedIniValue(value)) ||
        !profile.Save()) {
        return fail(profile.LastError());
    }
    return true;
}

} // namespace

std::string ProfileVersionSection(int major, int minor) {
    return Format("Version_%d.%d", major, minor);
}

ProfileVersion CurrentProfileVersion() {
    return ProfileVersion{0, LUMATREL_VERSION_PATCH};
}

int ReadStartWithLastConfig(const std::string& profilePath) {
    return LoadProfile(profilePath).ReadInt("", kStartWithLastConfig, 0);
}

bool WriteStartWithLastConfig(const std::string& profilePath, int value, std::string* error) {
    return Store(profilePath, "", kStartWithLastConfig, Format("%d", value), error);
}

std::string ReadLogFilePath(const std::string& profilePath, int major, int minor) {
    return LoadProfile(profilePath).ReadString(ProfileVersionSection(major, minor), kLogFile, "");
}

bool WriteLogFilePath(const std::string& profilePath, int major, int minor,
                      std::string_view logFilePath, std::string* error) {
    return Store(profilePath, ProfileVersionSection(major, minor), kLogFile, logFilePath, error);
}

bool ReadShowArrivalTimes(const std::string& profilePath) {
    return LoadProfile(profilePath).ReadInt("", kShowArrivalTimes, 0) != 0;
}

bool WriteShowArrivalTimes(const std::string& profilePath, bool shown, std::string* error) {
    return Store(profilePath, "", kShowArrivalTimes, shown ? "1" : "0", error);
}

namespace {

std::array<std::optional<double>*, 4> LimitEnds(OverviewLimits& limits) {
    return {&limits.TemperatureLow, &limits.TemperatureHigh, &limits.InputVoltageLow,
            &limits.InputVoltageHigh};
}

// A number as the profile holds it, read without the process locale.
std::optional<double> LimitValue(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        return std::nullopt;
    }
    double value = 0;
    const char* first = text.data() + begin;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end == first || !std::isfinite(value) ||
        std::string_view(end, static_cast<std::size_t>(last - end)).find_first_not_of(" \t") !=
            std::string_view::npos) {
        return std::nullopt;
    }
    return value;
}

} // namespace

OverviewLimits ReadOverviewLimits(const std::string& profilePath) {
    const IniFile profile = LoadProfile(profilePath);
    OverviewLimits limits;
    const auto ends = LimitEnds(limits);
    for (std::size_t i = 0; i < ends.size(); ++i) {
        *ends[i] = LimitValue(profile.ReadString(kOverviewSection, kLimitKeys[i], ""));
    }
    return limits;
}

bool WriteOverviewLimits(const std::string& profilePath, const OverviewLimits& limits,
                         std::string* error) {
    const size_t slash = profilePath.rfind('/');
    std::string reason;
    if (slash != std::string::npos && slash > 0 &&
        !CreateFolders(profilePath.substr(0, slash), &reason)) {
        if (error != nullptr) {
            *error = reason;
        }
        return false;
    }
    IniFile profile(IniEncoding::Utf8);
    bool ok = profile.Load(profilePath);
    OverviewLimits copy = limits;
    const auto ends = LimitEnds(copy);
    for (std::size_t i = 0; ok && i < ends.size(); ++i) {
        if (*ends[i]) {
            char text[64];
            const auto written = std::to_chars(text, text + sizeof text, **ends[i]);
            ok = written.ec == std::errc() &&
                 profile.WriteString(
                     kOverviewSection, kLimitKeys[i],
                     std::string_view(text, static_cast<std::size_t>(written.ptr - text)));
        } else {
            profile.RemoveKey(kOverviewSection, kLimitKeys[i]);
        }
    }
    ok = ok && profile.Save();
    if (!ok && error != nullptr) {
        *error = profile.LastError();
    }
    return ok;
}
