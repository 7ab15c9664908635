#pragma once

#include <optional>
#include <string>

// The bands outside which the overview marks a unit, in the section "Overview": controller and
// Tessel temperatures in °C ("TemperatureLow", "TemperatureHigh"), the input voltage in mV
// ("InputVoltageLow", "InputVoltageHigh"). An end that is missing, empty or no number is no
// limit.
struct OverviewLimits {
    std::optional<double> TemperatureLow;
    std::optional<double> TemperatureHigh;
    std::optional<double> InputVoltageLow;
    std::optional<double> InputVoltageHigh;
    bool operator==(const OverviewLimits&) const = default;
};
OverviewLimits ReadOverviewLimits(const std::string& profilePath);
// An end without a value is removed from the profile.
bool WriteOverviewLimits(const std::string& profilePath, const OverviewLimits& limits,
                         std::string* error = nullptr);

// Whether a value read lies outside the band; a value not read is inside every band.
bool OutsideLimits(std::optional<float> value, const std::optional<double>& low,
                   const std::optional<double>& high);
