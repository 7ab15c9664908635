/*
 * Reads and writes four optional overview limits in the "Overview" section of the UTF-8 profile.
 * LimitEnds and kLimitKeys pair each field with its key by index, so reading and writing walk them
 * in the same order. Text that is missing, blank or not a plain finite number gives no limit. An
 * unset limit removes its key when the limits are written. OutsideLimits tests a value against
 * whichever ends are set.
 */
#include "readings/OverviewLimits.h"

#include "platform/IniFile.h"
#include "platform/ProfilePaths.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace {

constexpr const char* kOverviewSection = "Overview";
// This order must match LimitEnds, because both are indexed by the same i.
constexpr const char* kLimitKeys[] = {"TemperatureLow", "TemperatureHigh", "InputVoltageLow",
                                      "InputVoltageHigh"};

std::array<std::optional<double>*, 4> LimitEnds(OverviewLimits& limits) {
    return {&limits.TemperatureLow, &limits.TemperatureHigh, &limits.InputVoltageLow,
            &limits.InputVoltageHigh};
}

// A number as the profile holds it, read without the process locale.
std::optional<double> LimitValue(const std::string& text) {
    // Empty or all-blank text leaves the limit unset.
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        return std::nullopt;
    }
    double value = 0;
    const char* first = text.data() + begin;
    const char* last = text.data() + text.size();
    // from_chars ignores the process locale, so "1.5" reads as 1.5 even where the locale uses a
    // decimal comma.
    const auto [end, error] = std::from_chars(first, last, value);
    // Leading and trailing blanks are allowed, but "1.5x", "inf" and "nan" give no limit.
    if (error != std::errc() || end == first || !std::isfinite(value) ||
        std::string_view(end, static_cast<std::size_t>(last - end)).find_first_not_of(" \t") !=
            std::string_view::npos) {
        return std::nullopt;
    }
    return value;
}

} // namespace

OverviewLimits ReadOverviewLimits(const std::string& profilePath) {
    // The profile is ours, so it is UTF-8.
    IniFile profile(IniEncoding::Utf8);
    profile.Load(profilePath);
    OverviewLimits limits;
    const auto ends = LimitEnds(limits);
    for (std::size_t i = 0; i < ends.size(); ++i) {
        *ends[i] = LimitValue(profile.ReadString(kOverviewSection, kLimitKeys[i], ""));
    }
    return limits;
}

bool WriteOverviewLimits(const std::string& profilePath, const OverviewLimits& limits,
                         std::string* error) {
    if (!CreateFolderOf(profilePath, error)) {
        return false;
    }
    IniFile profile(IniEncoding::Utf8);
    // If the load fails, no key is written and the save is skipped, and LastError becomes the
    // reason.
    bool ok = profile.Load(profilePath);
    // A copy, because LimitEnds needs pointers it can write through.
    OverviewLimits copy = limits;
    const auto ends = LimitEnds(copy);
    for (std::size_t i = 0; ok && i < ends.size(); ++i) {
        if (*ends[i]) {
            char text[64];
            // to_chars without a precision writes the shortest text that reads back to the same
            // double, so 0.1 is stored as "0.1".
            const auto written = std::to_chars(text, text + sizeof text, **ends[i]);
            ok = written.ec == std::errc() &&
                 profile.WriteString(
                     kOverviewSection, kLimitKeys[i],
                     std::string_view(text, static_cast<std::size_t>(written.ptr - text)));
        } else {
            // An unset limit drops its key instead of writing an empty value.
            profile.RemoveKey(kOverviewSection, kLimitKeys[i]);
        }
    }
    ok = ok && profile.Save();
    if (!ok && error != nullptr) {
        *error = profile.LastError();
    }
    return ok;
}

bool OutsideLimits(std::optional<float> value, const std::optional<double>& low,
                   const std::optional<double>& high) {
    // A missing value is never outside. The value 5 with low 10 and no high is outside. The float
    // is compared as a double.
    return value && ((low && *value < *low) || (high && *value > *high));
}
