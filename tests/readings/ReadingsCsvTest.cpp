/*
 * Tests the readings CSV export: whole exports of a ReadingHistory to a file, the row-at-a-time
 * ReadingsCsvStream, and the formatters for times, fields and numbers. Each written text is read
 * back through ReadCsv, a strict local parser, so a bare line end, an unbalanced quote or a short
 * record fails the test before any value is compared. FillTicks records a fixed scenario into a
 * Rig whose clock the test sets, and ExpectTicksReadBack holds the rows, kinds and cells that
 * scenario must yield. The file tests cover a bad path, folder or disk, and they expect the old
 * file untouched and no extra files left beside it.
 */
#include "readings/ReadingsCsv.h"

#include "platform/Format.h"
#include "support/AsNobody.h"
#include "support/FileText.h"
#include "support/SmallDisk.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Expectations use NaN for an empty cell. NaN never compares equal to itself, so cells are
// compared with Same rather than ==.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// One minute in milliseconds, the unit of every time handed to the history.
constexpr std::int64_t kMinute = 60 * 1000;

using Record = std::vector<std::string>;

// A strict RFC 4180 reader: records end in CR LF (the last one too), fields are split at
// commas, a quoted field runs to a quote that a comma, a CR LF or the end follows, with quotes
// doubled inside; a bare CR or LF, a quote inside an unquoted field and records of different
// lengths are errors.
std::optional<std::vector<Record>> ReadCsv(const std::string& text, std::string& error) {
    std::vector<Record> records;
    Record record;
    std::string field;
    std::size_t i = 0;
    // Both CR and LF must be present, so a CR as the last byte of the text is not a record end and
    // falls through to the bare-line-end error.
    const auto endOfRecord = [&](std::size_t at) {
        return at + 1 < text.size() && text[at] == '\r' && text[at + 1] == '\n';
    };
    // An empty text never enters the loop and gives zero records with no error.
    while (i < text.size()) {
        if (text[i] == '"') {
            ++i;
            for (;;) {
                if (i >= text.size()) {
                    error = "unterminated quote";
                    return std::nullopt;
                }
                if (text[i] == '"') {
                    // A doubled quote inside a quoted field yields one quote, e.g. "say ""hi"""
                    // reads as say "hi".
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
            // After a closing quote only a comma, CR LF or the end may follow. For "ab"c the c is
            // rejected here.
            if (i < text.size() && text[i] != ',' && !endOfRecord(i)) {
                error = "text after a closing quote at " + std::to_string(i);
                return std::nullopt;
            }
        } else {
            // An unquoted field stops at CR or LF as well as at a comma. A lone LF is then
            // rejected below as a bare line end, so a missing CR is never taken for a record end.
            while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                if (text[i] == '"') {
                    error = "quote inside an unquoted field at " + std::to_string(i);
                    return std::nullopt;
                }
                field += text[i++];
            }
        }
        record.push_back(field);
        field.clear();
        // The text ending straight after a field means the last record lacked its CR LF.
        if (i >= text.size()) {
            error = "last record without CR LF";
            return std::nullopt;
        }
        if (text[i] == ',') {
            ++i;
            // For "a," the comma is the last byte, and this is reported rather than yielding a
            // trailing empty field.
            if (i == text.size()) {
                error = "comma at the end";
                return std::nullopt;
            }
            continue;
        }
        if (!endOfRecord(i)) {
            error = "bare line end at " + std::to_string(i);
            return std::nullopt;
        }
        i += 2;
        // Every record must match the width of the first. For "a,b\r\nc\r\n" this reports "record
        // 1 has 1 fields", counting records from zero.
        if (!records.empty() && record.size() != records.front().size()) {
            error = "record " + std::to_string(records.size()) + " has " +
                    std::to_string(record.size()) + " fields";
            return std::nullopt;
        }
        records.push_back(record);
        record.clear();
    }
    return records;
}

// Binary mode writes the bytes exactly as given, so CR LF in the text stays CR LF.
void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A cell read back: NaN for an empty one; the number must fill the cell.
float Cell(const std::string& text) {
    // An empty cell reads as NaN, matching how FormatReading writes NaN and infinity.
    if (text.empty()) {
        return kNaN;
    }
    float value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars ignores the locale, so a cell written with a decimal comma fails here, as would
    // trailing text such as "1.5x".
    EXPECT_TRUE(error == std::errc() && end == text.data() + text.size()) << text;
    return value;
}

// Treats two NaNs as equal, so an expected empty cell matches an empty cell read back.
bool Same(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// The column of a quantity in a record: time, kind, then the quantities.
std::size_t Column(Quantity quantity) {
    // The first quantity sits in column 2, after time and kind, and each later quantity one column
    // further on, provided the enum counts up from zero.
    return 2 + static_cast<std::size_t>(quantity);
}

// The process locale for one test, put back afterwards.
class LocaleGuard {
public:
    // The name is copied because the string setlocale returns may be overwritten by the next
    // setlocale call.
    LocaleGuard() : m_previous(std::setlocale(LC_ALL, nullptr)) {}
    ~LocaleGuard() { std::setlocale(LC_ALL, m_previous.c_str()); }
    LocaleGuard(const LocaleGuard&) = delete;
    LocaleGuard& operator=(const LocaleGuard&) = delete;

private:
    std::string m_previous;
};

struct Rig {
    // The history's clock reads this Rig's Now through the captured this, so a Rig must stay where
    // it was built.
    explicit Rig(HistoryLimits limits = {}) : History([this] { return Now; }, limits) {}
    void Record(std::int64_t time, const GroupReading& reading) {
        // Now is set first, so the history stamps the reading with this time.
        Now = time;
        History.Record(reading);
    }
    std::int64_t Now = 0;
    ReadingHistory History;
};

constexpr std::int64_t kTick = 1796996513123; // 2026-12-11T13:41:53.123Z

// Two monitoring ticks with their three polls each, a read-back and a set current, then a
// lost link and one more tick.
void FillTicks(Rig& rig) {
    for (int tick = 0; tick < 2; ++tick) {
        // Ticks fall at kTick and kTick + 3000, one period apart. The three polls of a tick land
        // 40 ms apart within one row.
        const std::int64_t t = kTick + tick * 3000;
        // An empty string and "NA" are both expected back as empty cells: row 0 holds NaN for
        // ControllerTemperatureC and TesselTemperatureD.
        rig.Record(t, TemperatureReading({"31", "-5", "", "29"}, {"28", "20", "", "NA"}));
        rig.Record(t + 40, VoltageReading({"18400", "17489", "0", "220"}, "24100", "3300"));
        // The code changes from 0 to 204 between the two ticks, which kCells checks per row.
        rig.Record(t + 80, ErrorCodeReading(tick == 0 ? 0 : 204));
    }
    // Each more than half a period after the row before: rows of their own.
    rig.Record(kTick + 4600, CurrentReadBackReading({500, 600, 0, 0}));
    rig.Record(kTick + 6200, SetpointReading({700, 200, 200, 1800}));
    // The gap is stamped at kTick + 7000, giving the gap row 2026-12-11T13:42:00.123Z in kTimes.
    rig.Now = kTick + 7000;
    rig.History.MarkGap();
    // Thirteen seconds after the gap, this reading opens a sample row of its own.
    rig.Record(kTick + 20000, TemperatureReading({"30.5", "", "", ""}, {"27", "", "", ""}));
}

// Row counts data rows from zero, so the header is not counted. Value is NaN where the cell must
// be empty.
struct ExpectedCell {
    std::size_t Row;
    Quantity Of;
    float Value; // NaN: empty
};

// What FillTicks writes, record by record after the header.
const char* const kKinds[] = {"sample", "sample", "sample", "sample", "gap", "sample"};
const char* const kTimes[] = {
    "2026-12-11T13:41:53.123Z", "2026-12-11T13:41:56.123Z", "2026-12-11T13:41:57.723Z",
    "2026-12-11T13:41:59.323Z", "2026-12-11T13:42:00.123Z", "2026-12-11T13:42:13.123Z",
};
// Cells hold only what was read for their own row. Row 2 has a current but no temperature, and row
// 3 a setpoint but an empty actual current, so values are never carried forward.
const ExpectedCell kCells[] = {
    {0, Quantity::ControllerTemperatureA, 31},
    {0, Quantity::ControllerTemperatureB, -5},
    {0, Quantity::ControllerTemperatureC, kNaN},
    {0, Quantity::TesselTemperatureD, kNaN},
    {0, Quantity::LedVoltageB, 17489},
    {0, Quantity::LedVoltageC, 0},
    {0, Quantity::InputVoltage, 24100},
    {0, Quantity::AnalogVoltage, 3300},
    {0, Quantity::ErrorCode, 0},
    {0, Quantity::SetCurrentA, kNaN},
    {1, Quantity::ErrorCode, 204},
    {1, Quantity::LedVoltageD, 220},
    {2, Quantity::ActualCurrentB, 600},
    {2, Quantity::ControllerTemperatureA, kNaN},
    {3, Quantity::SetCurrentD, 1800},
    {3, Quantity::ActualCurrentB, kNaN},
    {5, Quantity::ControllerTemperatureA, 30.5f},
    {5, Quantity::TesselTemperatureA, 27},
    {5, Quantity::InputVoltage, kNaN},
};

void ExpectTicksReadBack(const std::filesystem::path& path) {
    std::string error;
    // Seven records are expected: the header and six data rows.
    const std::optional<std::vector<Record>> records = ReadCsv(ReadFile(path), error);
    ASSERT_TRUE(records.has_value()) << error;
    ASSERT_EQ(records->size(), 7u);
    const Record& header = records->front();
    // The header has two leading columns plus one per quantity, which Column relies on.
    ASSERT_EQ(header.size(), 2u + kQuantityCount);
    EXPECT_EQ(header[0], "time");
    EXPECT_EQ(header[1], "kind");
    EXPECT_EQ(header[Column(Quantity::ControllerTemperatureA)], "controller_temperature_A");
    EXPECT_EQ(header[Column(Quantity::ErrorCode)], "error_code");
    for (std::size_t r = 0; r < 6; ++r) {
        EXPECT_EQ((*records)[r + 1][0], kTimes[r]) << r;
        EXPECT_EQ((*records)[r + 1][1], kKinds[r]) << r;
    }
    for (const ExpectedCell& cell : kCells) {
        // Data row r is record r + 1, since record 0 is the header.
        const std::string& text = (*records)[cell.Row + 1][Column(cell.Of)];
        EXPECT_TRUE(Same(Cell(text), cell.Value))
            << "row " << cell.Row << " column " << Column(cell.Of) << ": " << text;
    }
    // Record 5 is data row 4, the gap. Every quantity column there must be empty.
    for (std::size_t q = 2; q < header.size(); ++q) {
        EXPECT_EQ((*records)[5][q], "") << "a gap row holds no value";
    }
}

TEST(ReadingsCsv, AnExportReadsBackAsTheValuesRecorded) {
    Rig rig;
    FillTicks(rig);
    TempFolder folder;
    const std::filesystem::path path = folder.Path() / "readings.csv";
    // Exports the scenario to a fresh file and checks every row, kind and listed cell.
    const CsvResult result = ExportReadingsCsv(rig.History, path.string());
    ASSERT_TRUE(result.Ok) << result.Error;
    ExpectTicksReadBack(path);
}

TEST(ReadingsCsv, ADecimalCommaLocaleWritesTheSameText) {
    Rig rig;
    FillTicks(rig);
    TempFolder folder;
    const std::filesystem::path plain = folder.Path() / "plain.csv";
    ASSERT_TRUE(ExportReadingsCsv(rig.History, plain.string()).Ok);

    LocaleGuard guard;
    // Without that locale the test is skipped rather than failed.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
    }
    // Confirms the switch really gave a decimal comma, so the check below tests something.
    ASSERT_EQ(std::localeconv()->decimal_point[0], ',');
    const std::filesystem::path german = folder.Path() / "german.csv";
    const CsvResult result = ExportReadingsCsv(rig.History, german.string());
    ASSERT_TRUE(result.Ok) << result.Error;
    ExpectTicksReadBack(german);
    // The text must match the C-locale export byte for byte, not only parse to the same values.
    EXPECT_EQ(ReadFile(german), ReadFile(plain));
}

TEST(ReadingsCsv, ReducedMinutesAreWrittenAsMinimumAndMaximumRows) {
    HistoryLimits limits;
    // Only the last ten minutes stay at full resolution. Older minutes are expected to shrink to a
    // min row and a max row.
    limits.FullResolutionMs = 10 * kMinute;
    Rig rig(limits);
    // start is a whole multiple of kMinute, so the minute holding all four ticks begins at start.
    const std::int64_t start = 28333334 * kMinute;
    const float values[] = {21.5f, 19, 25.25f, 20};
    // Four ticks 3 s apart, all inside one minute, with temperatures 21.5, 19, 25.25 and 20 and
    // error codes 0 to 3.
    for (int tick = 0; tick < 4; ++tick) {
        rig.Record(start + tick * 3000, TemperatureReading({Format("%g", values[tick]), "", "", ""},
                                                           {"30", "", "", ""}));
        rig.Record(start + tick * 3000 + 50, ErrorCodeReading(tick));
    }
    // Readings well past the window push the minute out of it.
    rig.Record(start + 12 * kMinute, TemperatureReading({"20", "", "", ""}, {"30", "", "", ""}));
    rig.Record(start + 12 * kMinute, ErrorCodeReading(0));
    TempFolder folder;
    const std::filesystem::path path = folder.Path() / "reduced.csv";
    ASSERT_TRUE(ExportReadingsCsv(rig.History, path.string()).Ok);

    std::string error;
    const std::optional<std::vector<Record>> records = ReadCsv(ReadFile(path), error);
    ASSERT_TRUE(records.has_value()) << error;
    ASSERT_GE(records->size(), 3u);
    // The reduced minute comes first, as record 1 with kind min and record 2 with kind max, both
    // stamped with the start of the minute.
    const Record& min = (*records)[1];
    const Record& max = (*records)[2];
    EXPECT_EQ(min[1], "min");
    EXPECT_EQ(max[1], "max");
    EXPECT_EQ(min[0], FormatUtcTime(start));
    EXPECT_EQ(max[0], FormatUtcTime(start));
    // From 21.5, 19, 25.25 and 20 the minimum is 19 and the maximum 25.25. Codes 0 to 3 give a
    // minimum of 0 and a maximum of 3.
    EXPECT_EQ(Cell(min[Column(Quantity::ControllerTemperatureA)]), 19);
    EXPECT_EQ(Cell(max[Column(Quantity::ControllerTemperatureA)]), 25.25f);
    EXPECT_EQ(Cell(min[Column(Quantity::TesselTemperatureA)]), 30);
    EXPECT_EQ(Cell(min[Column(Quantity::ErrorCode)]), 0);
    EXPECT_EQ(Cell(max[Column(Quantity::ErrorCode)]), 3);
    // A quantity never read in the minute stays empty even in the reduced rows.
    EXPECT_TRUE(std::isnan(Cell(max[Column(Quantity::ControllerTemperatureB)])));
}

struct TimeRow {
    const char* Name;
    std::int64_t Milliseconds;
    const char* Text;
};

// Years from 0 to 9999 are written with four digits, zero-padded as in 0001 and 0000. Years
// outside that range carry a sign, and the extremes of int64 must not overflow.
const TimeRow kTimeRows[] = {
    {"Epoch", 0, "1970-01-01T00:00:00.000Z"},
    {"WithMilliseconds", 1796996513123, "2026-12-11T13:41:53.123Z"},
    {"LeapDay", 1709251199999, "2024-02-29T23:59:59.999Z"},
    {"CenturyLeapYear", 951868800000, "2000-03-01T00:00:00.000Z"},
    {"LastMillisecondOfFourDigits", 253402300799999, "9999-12-31T23:59:59.999Z"},
    {"OneBeforeTheEpoch", -1, "1969-12-31T23:59:59.999Z"},
    {"CenturyWithoutLeapDay", -2203847999500, "1900-03-01T12:00:00.500Z"},
    {"BeyondFourDigits", 253402300800000, "+10000-01-01T00:00:00.000Z"},
    {"LastMillisecondOfAYear", 1798761599999, "2026-12-31T23:59:59.999Z"},
    {"FirstMillisecondOfAYear", 1798761600000, "2027-01-01T00:00:00.000Z"},
    {"FirstDayOfYearOne", -62135596800000, "0001-01-01T00:00:00.000Z"},
    {"YearZeroBeforeIt", -62135596800001, "0000-12-31T23:59:59.999Z"},
    {"Earliest", std::numeric_limits<std::int64_t>::min(), "-292275055-05-16T16:47:04.192Z"},
    {"Latest", std::numeric_limits<std::int64_t>::max(), "+292278994-08-17T07:12:55.807Z"},
};

class UtcTimes : public testing::TestWithParam<TimeRow> {};

TEST_P(UtcTimes, AreWrittenAsIso8601WithMilliseconds) {
    EXPECT_EQ(FormatUtcTime(GetParam().Milliseconds), GetParam().Text);
}

// Each case is named after its Name field, so a failure shows which time broke.
INSTANTIATE_TEST_SUITE_P(Rows, UtcTimes, testing::ValuesIn(kTimeRows),
                         [](const testing::TestParamInfo<TimeRow>& info) {
                             return std::string(info.param.Name);
                         });

struct FieldRow {
    const char* Name;
    const char* Text;
    const char* Field;
};

// Fields with a comma, quote, CR or LF are quoted, quotes inside are doubled, and other bytes pass
// unchanged. The UTF-8 literal is split because a hex escape would otherwise take the following C
// as another hex digit.
const FieldRow kFieldRows[] = {
    {"PlainStaysPlain", "error_code", "error_code"},
    {"EmptyStaysEmpty", "", ""},
    {"CommaIsQuoted", "a,b", "\"a,b\""},
    {"QuoteIsDoubled", "say \"hi\"", "\"say \"\"hi\"\"\""},
    {"LineFeedIsQuoted", "a\nb", "\"a\nb\""},
    {"CarriageReturnIsQuoted", "a\rb", "\"a\rb\""},
    {"Utf8StaysAsItIs",
     "Temperatur \xC2\xB0"
     "C",
     "Temperatur \xC2\xB0"
     "C"},
};

class CsvFields : public testing::TestWithParam<FieldRow> {};

TEST_P(CsvFields, AreQuotedWhereNeeded) {
    // The field must match the expected text exactly and also read back through ReadCsv to the
    // original text.
    const std::string field = CsvField(GetParam().Text);
    EXPECT_EQ(field, GetParam().Field);
    std::string error;
    // CR LF is appended because ReadCsv rejects a record without one.
    const std::optional<std::vector<Record>> records = ReadCsv(field + "\r\n", error);
    ASSERT_TRUE(records.has_value()) << error;
    EXPECT_EQ(records->at(0).at(0), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Rows, CsvFields, testing::ValuesIn(kFieldRows),
                         [](const testing::TestParamInfo<FieldRow>& info) {
                             return std::string(info.param.Name);
                         });

TEST(ReadingsCsv, NumbersAreWrittenInFullWithoutExponent) {
    // Large values are written in full without an exponent. NaN and infinity become empty cells,
    // like a missing reading.
    EXPECT_EQ(FormatReading(1000000), "1000000");
    EXPECT_EQ(FormatReading(0.1f), "0.1");
    EXPECT_EQ(FormatReading(-27), "-27");
    EXPECT_EQ(FormatReading(kNaN), "");
    EXPECT_EQ(FormatReading(std::numeric_limits<float>::infinity()), "");
    const float largest = std::numeric_limits<float>::max();
    // The largest and the smallest subnormal float must read back exactly, so no digits are lost
    // in formatting.
    EXPECT_EQ(Cell(FormatReading(largest)), largest);
    const float tiny = std::numeric_limits<float>::denorm_min();
    EXPECT_EQ(Cell(FormatReading(tiny)), tiny);
}

// --- Writing files

std::vector<std::string> FolderListing(const std::filesystem::path& folder) {
    // Sorted, so the listing compares the same whatever order the directory returns.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ReadingsCsvFiles, AFolderThatDoesNotExistIsReportedWithPathAndReason) {
    Rig rig;
    FillTicks(rig);
    TempFolder folder;
    // The subfolder is never created, so opening anything inside it fails with ENOENT.
    const std::string path = (folder.Path() / "missing" / "readings.csv").string();
    const CsvResult result = ExportReadingsCsv(rig.History, path);
    EXPECT_FALSE(result.Ok);
    // The message names the full path and the system's reason text.
    EXPECT_EQ(result.Error, "Cannot write " + path + ": " + std::strerror(ENOENT));
    // A failed export must leave no file behind, temporary or final.
    EXPECT_TRUE(FolderListing(folder.Path()).empty());
}

TEST(ReadingsCsvFiles, AReadOnlyFileIsReportedAndLeftAsItWas) {
    Rig rig;
    FillTicks(rig);
    TempFolder folder;
    const std::filesystem::path path = folder.Path() / "readings.csv";
    WriteFile(path, "old contents\r\n");
    // With the file read-only, the export is expected to fail with EACCES and leave the old bytes.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const CsvResult result = ExportReadingsCsv(rig.History, path.string());
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Error, "Cannot write " + path.string() + ": " + std::strerror(EACCES));
    EXPECT_EQ(ReadFile(path), "old contents\r\n");
    EXPECT_EQ(FolderListing(folder.Path()), std::vector<std::string>{"readings.csv"});
}

TEST(ReadingsCsvFiles, AReadOnlyFolderIsReportedAndItsFileLeftAsItWas) {
    Rig rig;
    FillTicks(rig);
    TempFolder folder;
    const std::filesystem::path path = folder.Path() / "readings.csv";
    WriteFile(path, "old contents\r\n");
    // Root writes into read-only folders, so as root the export runs as nobody, who owns the
    // file: the folder is then all that stands in the way, as for an operator.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(::chown(path.c_str(), kNobodyUid, kNobodyGid), 0);
    }
    // The folder becomes read-only, so no file can be created in it or renamed into it.
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0555), 0);
    const std::string expected = "Cannot write " + path.string() + ": " + std::strerror(EACCES);
    std::string error;
    // The error is kept outside the lambda so the failure message can show it when the export runs
    // as another user.
    const auto refused = [&] {
        const CsvResult result = ExportReadingsCsv(rig.History, path.string());
        error = result.Error;
        return !result.Ok && result.Error == expected;
    };
    // Right after this, the folder is made writable again, before any check runs.
    const bool wasRefused = asRoot ? RunAsNobody(refused) : refused();
    ::chmod(folder.Path().c_str(), 0755);
    EXPECT_TRUE(wasRefused) << error;
    EXPECT_EQ(ReadFile(path), "old contents\r\n");
}

TEST(ReadingsCsvFiles, AnExistingFileIsReplacedWholeAndKeepsItsPermissions) {
    Rig rig;
    FillTicks(rig);
    TempFolder folder;
    const std::filesystem::path path = folder.Path() / "readings.csv";
    // The old file is 100000 bytes, far longer than the export, so any tail left over from it
    // would break the read-back.
    WriteFile(path, std::string(100000, 'x'));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const CsvResult result = ExportReadingsCsv(rig.History, path.string());
    ASSERT_TRUE(result.Ok) << result.Error;
    ExpectTicksReadBack(path);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The replacement keeps the old file's mode 0640 rather than taking a default mode.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(FolderListing(folder.Path()), std::vector<std::string>{"readings.csv"});
}

TEST(ReadingsCsvFiles, ANameWithNoRoomForATemporaryFileIsWrittenInPlaceOnlyWhenNew) {
    Rig rig;
    FillTicks(rig);
    TempFolder folder;
    // The longest name a folder holds: the temporary file's suffix makes it too long.
    const std::string name = std::string(NAME_MAX - 4, 'r') + ".csv";
    const std::filesystem::path path = folder.Path() / name;

    // A new file can be written in place under this name, and only that file appears in the
    // folder.
    const CsvResult created = ExportReadingsCsv(rig.History, path.string());
    ASSERT_TRUE(created.Ok) << created.Error;
    ExpectTicksReadBack(path);
    EXPECT_EQ(FolderListing(folder.Path()), std::vector<std::string>{name});

    WriteFile(path, "old contents\r\n");
    // Replacing an existing file under this name is refused with ENAMETOOLONG, and the old
    // contents stay.
    const CsvResult replaced = ExportReadingsCsv(rig.History, path.string());
    EXPECT_FALSE(replaced.Ok);
    EXPECT_EQ(replaced.Error, "Cannot write " + path.string() + ": " + std::strerror(ENAMETOOLONG));
    EXPECT_EQ(ReadFile(path), "old contents\r\n");
}

TEST(ReadingsCsvFiles, AFolderInPlaceOfTheFileIsReported) {
    Rig rig;
    TempFolder folder;
    const std::filesystem::path path = folder.Path() / "readings.csv";
    // A directory sits at the export path, and the export must refuse it with its own message
    // rather than an errno text.
    std::filesystem::create_directory(path);
    const CsvResult result = ExportReadingsCsv(rig.History, path.string());
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Error, "Cannot write " + path.string() + ": not a regular file");
}

// --- Rows as they happen

// The line a stream writes for the row.
std::string RowText(const ReadingRow& row) {
    // The row goes alone through a fresh stream with no header, so the text returned is just that
    // row's line, which other tests use to build expected output.
    TempFolder folder;
    const std::filesystem::path path = folder.Path() / "row.csv";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        ADD_FAILURE() << "cannot make " << path;
        return {};
    }
    ReadingsCsvStream stream(file, path.string());
    EXPECT_TRUE(stream.WriteRow(kTick, row));
    std::fclose(file);
    return ReadFile(path);
}

TEST(ReadingsCsvStream, RowsReachAPipeAsTheyAreWritten) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // fdopen gives a buffered FILE, so the row appearing in the pipe right after WriteRow shows
    // the stream pushes each row out as it writes it.
    std::FILE* writer = ::fdopen(fds[1], "w");
    ASSERT_NE(writer, nullptr);
    // A non-blocking read end lets drain stop once the pipe is empty instead of waiting for more.
    ASSERT_EQ(::fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    const auto drain = [&] {
        std::string text;
        char buffer[4096];
        ssize_t n = 0;
        // read returns -1 on an empty non-blocking pipe and 0 once the writer is closed, and
        // either ends the loop.
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    };

    ReadingsCsvStream stream(writer, "standard output");
    ASSERT_TRUE(stream.WriteHeader());
    EXPECT_EQ(drain(), CsvHeaderLine());

    ReadingRow row;
    row.Take(TemperatureReading({"31", "", "", ""}, {"28", "", "", ""}));
    row.Take(VoltageReading({"18400", "", "", ""}, "24100", "3300"));
    row.Take(ErrorCodeReading(204));
    ASSERT_TRUE(stream.WriteRow(kTick, row));
    const std::string line = drain();
    std::string error;
    // The header is put back in front because ReadCsv needs it to fix the record width.
    const std::optional<std::vector<Record>> records = ReadCsv(CsvHeaderLine() + line, error);
    ASSERT_TRUE(records.has_value()) << error;
    ASSERT_EQ(records->size(), 2u);
    const Record& tick = (*records)[1];
    EXPECT_EQ(tick[0], "2026-12-11T13:41:53.123Z");
    EXPECT_EQ(tick[1], "sample");
    EXPECT_EQ(tick[Column(Quantity::ControllerTemperatureA)], "31");
    EXPECT_EQ(tick[Column(Quantity::TesselTemperatureA)], "28");
    EXPECT_EQ(tick[Column(Quantity::LedVoltageA)], "18400");
    EXPECT_EQ(tick[Column(Quantity::AnalogVoltage)], "3300");
    EXPECT_EQ(tick[Column(Quantity::ErrorCode)], "204");
    EXPECT_EQ(tick[Column(Quantity::ControllerTemperatureB)], "");
    EXPECT_EQ(tick[Column(Quantity::SetCurrentA)], "");

    ASSERT_TRUE(stream.WriteGap(kTick + 3000));
    // The first 30 characters are the 24-character time, ",gap" and two commas, so the first
    // quantity columns of the gap row are empty.
    EXPECT_EQ(drain().substr(0, 30), "2026-12-11T13:41:56.123Z,gap,,");
    std::fclose(writer);
    ::close(fds[0]);
}

TEST(ReadingsCsvStream, AFailedWriteSaysWhereAndWhy) {
    TempFolder folder;
    const std::filesystem::path path = folder.Path() / "monitor.csv";
    WriteFile(path, "");
    // A file opened for reading only makes every write fail with EBADF.
    std::FILE* readOnly = std::fopen(path.c_str(), "r");
    ASSERT_NE(readOnly, nullptr);
    ReadingsCsvStream stream(readOnly, path.string());
    EXPECT_FALSE(stream.WriteHeader());
    // The stream keeps the last error text for the caller, naming the path and the reason.
    EXPECT_EQ(stream.LastError(), "Cannot write " + path.string() + ": " + std::strerror(EBADF));
    std::fclose(readOnly);
}

TEST(ReadingsCsvStream, ARowTornByAFullDiskIsCutBackToTheLastWholeRow) {
    // The test is skipped with the reason when the small disk cannot be set up.
    SmallDisk disk(16 * 1024, 16);
    if (!disk.Available()) {
        GTEST_SKIP() << disk.Reason();
    }
    const std::string path = (disk.Path() / "monitor.csv").string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ReadingsCsvStream stream(file, path);
    ASSERT_TRUE(stream.WriteHeader());
    ReadingRow row;
    row.Take(TemperatureReading({"31", "32", "33", "34"}, {"28", "", "", ""}));
    row.Take(VoltageReading({"18400", "", "", ""}, "24100", "3300"));
    int rows = 0;
    // Rows are written until one fails. The cap stops the loop should the disk never fill.
    while (rows < 10000 && stream.WriteRow(kTick, row)) {
        ++rows;
    }
    ASSERT_LT(rows, 10000) << "the disk never filled";
    EXPECT_EQ(stream.LastError(), "Cannot write " + path + ": " + std::strerror(ENOSPC));
    std::fclose(file);

    std::string expected = CsvHeaderLine();
    // Built after the stream's file is closed, in a folder of its own off the small disk.
    std::string line = RowText(row);
    for (int i = 0; i < rows; ++i) {
        expected += line;
    }
    const std::string written = ReadFile(path);
    // The file must hold the header and exactly the rows reported as written, so a row torn by the
    // full disk is gone entirely.
    EXPECT_TRUE(written == expected)
        << written.size() << " bytes, " << rows << " whole rows in " << expected.size();
}

// Error codes are whole numbers of 32 bits, written as such; a float would round those beyond
// 2^24.
struct ErrorCodeRow {
    const char* name;
    std::int32_t code;
    const char* text;
};

class CsvErrorCodes : public ::testing::TestWithParam<ErrorCodeRow> {};

TEST_P(CsvErrorCodes, AreWrittenExactly) {
    ReadingRow row;
    // A row holding only an error code, so the code's cell is checked alone.
    row.Take(ErrorCodeReading(GetParam().code));
    const std::string line = RowText(row);
    std::string error;
    const std::optional<std::vector<Record>> records = ReadCsv(CsvHeaderLine() + line, error);
    ASSERT_TRUE(records.has_value()) << error;
    EXPECT_EQ((*records)[1][Column(Quantity::ErrorCode)], GetParam().text);
}

// The window saves from the history: a code read twice in a minute that has left the
// full-resolution window, and once more as a sample.
TEST_P(CsvErrorCodes, AreSavedExactlyFromTheHistoryAsMinutesAndAsSamples) {
    HistoryLimits limits;
    limits.FullResolutionMs = 10 * kMinute;
    Rig rig(limits);
    const std::int64_t start = 28333334 * kMinute;
    // Two readings 3 s apart form one minute that the reading 12 minutes later pushes out of the
    // ten-minute window.
    rig.Record(start, ErrorCodeReading(GetParam().code));
    rig.Record(start + 3000, ErrorCodeReading(GetParam().code));
    rig.Record(start + 12 * kMinute, ErrorCodeReading(GetParam().code));
    TempFolder folder;
    const std::filesystem::path path = folder.Path() / "codes.csv";
    ASSERT_TRUE(ExportReadingsCsv(rig.History, path.string()).Ok);

    std::string error;
    const std::optional<std::vector<Record>> records = ReadCsv(ReadFile(path), error);
    ASSERT_TRUE(records.has_value()) << error;
    std::string kinds;
    for (std::size_t r = 1; r < records->size(); ++r) {
        const Record& record = (*records)[r];
        kinds += record[1] + " ";
        if (record[1] != "gap") {
            EXPECT_EQ(record[Column(Quantity::ErrorCode)], GetParam().text) << record[1];
        }
    }
    // The expected kinds are the reduced minute as min and max, then a gap row, then the late
    // sample. The code must read back exactly on all three of its value rows.
    EXPECT_EQ(kinds, "min max gap sample ");
}

// 16777216 is 2^24 and fits a float exactly, but 16777217 would round to 16777216 through a float.
// The int32 extremes test the sign and the widest values.
INSTANTIATE_TEST_SUITE_P(
    Rows, CsvErrorCodes,
    ::testing::Values(ErrorCodeRow{"Small", 204, "204"}, ErrorCodeRow{"Negative", -1, "-1"},
                      ErrorCodeRow{"LargestAFloatHolds", 16777216, "16777216"},
                      ErrorCodeRow{"OneBeyondWhatAFloatHolds", 16777217, "16777217"},
                      ErrorCodeRow{"Largest", 2147483647, "2147483647"},
                      ErrorCodeRow{"Smallest", std::numeric_limits<std::int32_t>::min(),
                                   "-2147483648"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
