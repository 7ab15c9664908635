/*
 * Reads the local wall clock into a LocalTimeStamp and turns stamps, or milliseconds since
 * midnight, into text.
 */
#include "platform/LocalTime.h"

#include "platform/Format.h"

#include <chrono>
#include <ctime>

LocalTimeStamp SystemLocalTime() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Taken from the same reading as the seconds so both agree; before the epoch the remainder is
    // negative, which is corrected below.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    LocalTimeStamp stamp;
    // When the conversion fails, the default stamp (1.1.1970, midnight) is returned.
    if (::localtime_r(&seconds, &local) == nullptr) {
        return stamp;
    }
    stamp.Day = local.tm_mday;
    stamp.Month = local.tm_mon + 1;
    stamp.Year = local.tm_year + 1900;
    stamp.Hour = local.tm_hour;
    stamp.Minute = local.tm_min;
    stamp.Second = local.tm_sec;
    stamp.Millisecond = static_cast<int>(millis < 0 ? millis + 1000 : millis);
    return stamp;
}

std::string FormatTimeStamp(const LocalTimeStamp& time) {
    return Format("%02d.%02d.%02d - %02d:%02d:%02d:%03d", time.Day, time.Month, time.Year,
                  time.Hour, time.Minute, time.Second, time.Millisecond);
}

// At most 23:59:59.999, that is 86399999, which fits the 32-bit result.
std::int32_t MillisecondsOfDay(const LocalTimeStamp& time) {
    return ((time.Hour * 60 + time.Minute) * 60 + time.Second) * 1000 + time.Millisecond;
}

std::string FormatTimeOfDay(std::int32_t millisecondsOfDay) {
    const int ms = static_cast<int>(millisecondsOfDay);
    // For example 45296789 gives 12:34:56.789.
    return Format("%02d:%02d:%02d.%03d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
}
