/*
 * Writes readings as CSV, with a time column, a kind column and one column per Quantity, ending
 * each line with CRLF. A stored history is exported through ReplaceFileWith: WriteRows feeds each
 * entry to RowBuilder, which joins entries of different groups lying within half a period into one
 * row. RowBuilder hands its lines to FdSink, a buffered writer on the descriptor. Live data goes
 * through ReadingsCsvStream, which writes the header, then rows gathered in a ReadingRow by Take,
 * or gap rows; on a failed write it cuts a regular file back to where that row began.
 */
#include "readings/ReadingsCsv.h"

#include "platform/Format.h"
#include "platform/FormatSystemError.h"
#include "platform/ReplaceFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <ctime>
#include <functional>
#include <limits>

namespace {

// NaN becomes an empty cell through FormatReading.
constexpr float kNoValue = std::numeric_limits<float>::quiet_NaN();

// The order must match the Quantity numbering, since QuantityColumnName indexes by it and RowLine
// writes cells in this order.
constexpr const char* kColumnNames[kQuantityCount] = {
    "controller_temperature_A",
    "controller_temperature_B",
    "controller_temperature_C",
    "controller_temperature_D",
    "tessel_temperature_A",
    "tessel_temperature_B",
    "tessel_temperature_C",
    "tessel_temperature_D",
    "led_voltage_A",
    "led_voltage_B",
    "led_voltage_C",
    "led_voltage_D",
    "set_current_A",
    "set_current_B",
    "set_current_C",
    "set_current_D",
    "actual_current_A",
    "actual_current_B",
    "actual_current_C",
    "actual_current_D",
    "input_voltage",
    "analog_voltage",
    "error_code",
};

std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    // Rounds toward negative infinity for a positive divisor: -1500 / 1000 gives quotient -1 with
    // remainder -500, so -2 is returned.
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

// One row: the time, the kind, then the values by Quantity (none: all cells empty); an error
// code given goes in as the integer it is.
std::string RowLine(std::int64_t time, const char* kind, const float* values,
                    std::optional<std::int32_t> errorCode = std::nullopt) {
    std::string line = FormatUtcTime(time);
    line += ',';
    line += kind;
    for (int q = 0; q < kQuantityCount; ++q) {
        line += ',';
        // A given error code is written as an integer in place of that column's float value.
        if (errorCode && q == static_cast<int>(Quantity::ErrorCode)) {
            line += std::to_string(*errorCode);
        } else if (values != nullptr) {
            line += FormatReading(values[q]);
        }
    }
    line += "\r\n";
    return line;
}

// Puts a group's entry values into a row indexed by Quantity.
void Place(ReadingGroup group, const std::array<float, kMaxTrackWidth>& values,
           std::array<float, kQuantityCount>& row) {
    // Slot i of the group's values goes to the Quantity column that QuantityAt names; the columns
    // of other groups are left as they are.
    for (int slot = 0; slot < GroupWidth(group); ++slot) {
        row[static_cast<std::size_t>(QuantityAt(group, slot))] =
            values[static_cast<std::size_t>(slot)];
    }
}

// Gathers the entries of the history into rows as the header describes, and hands each line
// on.
class RowBuilder {
public:
    RowBuilder(std::int64_t joinWindow, std::function<bool(const std::string&)> put)
        : m_joinWindow(joinWindow), m_put(std::move(put)) {}

    void Add(const HistoryEntry& entry) {
        // One bit per group, so a group that appears again in the open row shows that a new time
        // has begun.
        const std::uint32_t bit = 1u << static_cast<unsigned>(entry.Group);
        // A row closes when the kind changes, a group repeats, or the entry begins m_joinWindow or
        // more after the row's time. Example: with a window of 500, entries at 10000 and 10300
        // share a row, and one at 10500 starts another.
        if (m_open && (entry.Entry.Kind != m_kind || (m_groups & bit) != 0 ||
                       entry.Entry.First - m_time >= m_joinWindow)) {
            Flush();
        }
        if (!m_open) {
            // Opening resets the values to NaN and drops the error codes, so columns of groups
            // absent from the row stay empty; the row's time is its first entry's First.
            m_open = true;
            m_kind = entry.Entry.Kind;
            m_time = entry.Entry.First;
            m_groups = 0;
            m_min.fill(kNoValue);
            m_max.fill(kNoValue);
            m_codeMin.reset();
            m_codeMax.reset();
        }
        m_groups |= bit;
        if (entry.Group == ReadingGroup::ErrorCode) {
            // The codes come from the entry's own integer fields rather than the floats, so the
            // column keeps the unit's integers.
            m_codeMin = entry.Entry.CodeMin;
            m_codeMax = entry.Entry.CodeMax;
        }
        Place(entry.Group, entry.Entry.Min, m_min);
        Place(entry.Group, entry.Entry.Max, m_max);
    }

    // False when a line could not be handed on.
    bool Flush() {
        // With nothing open, the sticky state is returned, so a final Flush still reports an
        // earlier failure.
        if (!m_open) {
            return m_ok;
        }
        m_open = false;
        switch (m_kind) {
        case EntryKind::Sample:
            Put(RowLine(m_time, "sample", m_min.data(), m_codeMin));
            break;
        case EntryKind::Reduced:
            // A reduced entry yields two lines with the same time, minima first, then maxima.
            Put(RowLine(m_time, "min", m_min.data(), m_codeMin));
            Put(RowLine(m_time, "max", m_max.data(), m_codeMax));
            break;
        case EntryKind::Gap:
            // A gap row carries no values and no code.
            Put(RowLine(m_time, "gap", nullptr));
            break;
        }
        return m_ok;
    }

private:
    void Put(const std::string& line) {
        // After the first failure no more lines are handed on, so the output stops at the failed
        // line and m_ok stays false.
        if (m_ok) {
            m_ok = m_put(line);
        }
    }

    std::int64_t m_joinWindow;
    std::function<bool(const std::string&)> m_put;
    bool m_ok = true;
    bool m_open = false;
    EntryKind m_kind = EntryKind::Sample;
    std::int64_t m_time = 0;
    std::uint32_t m_groups = 0;
    std::array<float, kQuantityCount> m_min{};
    std::array<float, kQuantityCount> m_max{};
    // The error codes as the unit sent them, where the history has them.
    std::optional<std::int32_t> m_codeMin;
    std::optional<std::int32_t> m_codeMax;
};

// Buffered writes to a descriptor; the first failure's errno stays in Error.
class FdSink {
public:
    explicit FdSink(int fd) : m_fd(fd) {}

    bool Put(const std::string& text) {
        m_buffer += text;
        // Lines collect until the buffer reaches 64 KiB; then all of it is written.
        return m_buffer.size() < kBufferSize || Flush();
    }

    bool Flush() {
        std::size_t done = 0;
        // Loops over short writes and retries on EINTR. On failure the buffer keeps its bytes and
        // Error keeps the errno.
        while (done < m_buffer.size()) {
            const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                Error = errno;
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        m_buffer.clear();
        return true;
    }

    int Error = 0;

private:
    static constexpr std::size_t kBufferSize = 64 * 1024;
    int m_fd;
    std::string m_buffer;
};

// The header and every row into fd: 0, or the errno of the failure.
int WriteRows(int fd, const ReadingHistory& history) {
    FdSink sink(fd);
    // Rows join entries less than half the history's period apart, so the readings of one time
    // land in one row.
    RowBuilder rows(history.Limits().PeriodMs / 2,
                    [&sink](const std::string& line) { return sink.Put(line); });
    // If the header fails, the entries are not walked. ForEachEntry runs to its end even after a
    // later failure, but RowBuilder then hands nothing on.
    const bool written = sink.Put(CsvHeaderLine()) && [&] {
        history.ForEachEntry([&rows](const HistoryEntry& entry) { rows.Add(entry); });
        return rows.Flush() && sink.Flush();
    }();
    // EIO is returned when the sink recorded no errno.
    return written ? 0 : (sink.Error != 0 ? sink.Error : EIO);
}

} // namespace

const char* QuantityColumnName(Quantity quantity) {
    return kColumnNames[static_cast<std::size_t>(quantity)];
}

std::string CsvHeaderLine() {
    std::string line = "time,kind";
    for (const char* name : kColumnNames) {
        line += ',';
        // Names pass through CsvField, so a name holding a comma or quote is written quoted.
        line += CsvField(name);
    }
    line += "\r\n";
    return line;
}

std::string FormatUtcTime(std::int64_t milliseconds) {
    // Splits the time into whole seconds and a millisecond from 0 to 999. Example: -1 gives
    // seconds -1 and remainder -1, adjusted to 999, which is 1969-12-31T23:59:59.999Z.
    const std::int64_t seconds = FloorDiv(milliseconds, 1000);
    // From the remainder, since seconds * 1000 leaves the 64 bits at their lower end.
    const auto remainder = static_cast<int>(milliseconds % 1000);
    const int millisecond = remainder < 0 ? remainder + 1000 : remainder;
    const auto time = static_cast<std::time_t>(seconds);
    std::tm utc{};
    if (gmtime_r(&time, &utc) == nullptr) {
        // Only a year beyond int fails, and no 64-bit count of milliseconds reaches one.
        return Format("%lld", static_cast<long long>(milliseconds));
    }
    const long long year = static_cast<long long>(utc.tm_year) + 1900;
    // Years beyond four digits take a sign, as ISO 8601 extends them.
    const char* yearFormat = (year >= 0 && year <= 9999) ? "%04lld" : "%+05lld";
    return Format(yearFormat, year) + Format("-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_mon + 1,
                                             utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                                             millisecond);
}

std::string FormatReading(float value) {
    // Infinite and NaN values give an empty cell.
    if (!std::isfinite(value)) {
        return {};
    }
    char text[64];
    // Fixed notation never uses an exponent, and with no precision given std::to_chars writes the
    // shortest text that reads back to the same float, such as 0.1 for 0.1f. 64 bytes hold the
    // largest float's 39 digits.
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    if (error != std::errc()) {
        return {};
    }
    return std::string(text, end);
}

std::string CsvField(std::string_view text) {
    // A field with no comma, quote, CR or LF goes out as it is; otherwise it is quoted with each
    // quote doubled, so a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

CsvResult ExportReadingsCsv(const ReadingHistory& history, const std::string& path) {
    // ReplaceFileWith hands WriteRows a descriptor; an empty message from it counts as success
    // here.
    std::string error =
        ReplaceFileWith(path, [&history](int fd) { return WriteRows(fd, history); });
    if (!error.empty()) {
        return {false, std::move(error)};
    }
    return {};
}

ReadingRow::ReadingRow() {
    // All NaN, so columns that no group has given stay empty.
    Values.fill(kNoValue);
}

void ReadingRow::Take(const GroupReading& reading) {
    Place(reading.Group, reading.Values, Values);
    // The error code is kept as an integer beside the float columns, for RowLine to write.
    if (reading.Group == ReadingGroup::ErrorCode) {
        ErrorCode = reading.ErrorCode;
    }
}

ReadingsCsvStream::ReadingsCsvStream(std::FILE* file, std::string name)
    : m_file(file), m_name(std::move(name)) {}

bool ReadingsCsvStream::WriteHeader() {
    return Put(CsvHeaderLine());
}

bool ReadingsCsvStream::WriteRow(std::int64_t time, const ReadingRow& row) {
    return Put(RowLine(time, "sample", row.Values.data(), row.ErrorCode));
}

bool ReadingsCsvStream::WriteGap(std::int64_t time) {
    return Put(RowLine(time, "gap", nullptr));
}

bool ReadingsCsvStream::Put(const std::string& text) {
    if (m_file == nullptr) {
        m_error = Format("Cannot write %s: no file", m_name.c_str());
        return false;
    }
    // Written past the stream's buffer, so that no part of a failed row stays there to be
    // written after the cut.
    errno = 0;
    // errno is cleared first so that a stale value is not taken as fflush's; a failure without
    // errno becomes EIO. The start position is read only after the flush, once the stream's
    // earlier bytes are on the descriptor.
    int code = std::fflush(m_file) == 0 ? 0 : (errno != 0 ? errno : EIO);
    const int fd = ::fileno(m_file);
    const off_t start = code == 0 ? ::lseek(fd, 0, SEEK_CUR) : -1;
    // The row goes to the descriptor directly, not through the stream's buffer.
    if (code == 0 && !WriteAll(fd, text)) {
        code = errno;
    }
    if (code == 0) {
        return true;
    }
    struct stat st {};
    // Only a regular file can be cut back to where the row began; on a pipe or terminal, the
    // written part stays. The position is then set back so the next row lands at the cut.
    if (start >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, start) == 0) {
        ::lseek(fd, start, SEEK_SET);
    }
    m_error = Format("Cannot write %s: %s", m_name.c_str(), FormatSystemError(code).c_str());
    return false;
}
