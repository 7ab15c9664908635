/*
 * Keeps readings per reading group in two tiers and answers plot, cursor, latest-value and
 * merged-iteration queries. Record stamps a reading with the clock, which is held within ±2^60 and
 * never goes before the group's last time. It may first append a silence gap, then appends to the
 * sample deques. Age then moves closed runs of old samples into per-interval reduced entries and
 * drops reduced entries past retention or count. A tier's parallel deques must change together,
 * since entries are found by offset: Width floats a sample, 2 × Width a reduced entry. Queries
 * number entries across both tiers, reduced first, through Group::FirstTime, LastTimeOf and At,
 * and PlotGroup folds each column's entries through PlotFold.
 */
#include "readings/ReadingHistory.h"

#include "platform/Numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Every test for this value uses std::isnan, since NaN compares unequal even to itself.
constexpr float kNoValue = std::numeric_limits<float>::quiet_NaN();
// Clock values are kept far from the 64-bit limits, so that adding a period or an interval to
// one never overflows.
constexpr std::int64_t kTimeLimit = std::int64_t{1} << 60;

// A quantity's group and its slot within that group's values.
struct Place {
    ReadingGroup Group;
    int Slot;
};

// Indexed by Quantity in enum order, so export order and group order differ. InputVoltage (20) is
// Voltages slot 4, after the LED voltages in slots 0 to 3. The set currents (12 to 15) live in
// Setpoints, and the actual currents (16 to 19) live in CurrentReadBack.
constexpr Place kPlaces[kQuantityCount] = {
    {ReadingGroup::Temperatures, 0},    {ReadingGroup::Temperatures, 1},
    {ReadingGroup::Temperatures, 2},    {ReadingGroup::Temperatures, 3},
    {ReadingGroup::Temperatures, 4},    {ReadingGroup::Temperatures, 5},
    {ReadingGroup::Temperatures, 6},    {ReadingGroup::Temperatures, 7},
    {ReadingGroup::Voltages, 0},        {ReadingGroup::Voltages, 1},
    {ReadingGroup::Voltages, 2},        {ReadingGroup::Voltages, 3},
    {ReadingGroup::Setpoints, 0},       {ReadingGroup::Setpoints, 1},
    {ReadingGroup::Setpoints, 2},       {ReadingGroup::Setpoints, 3},
    {ReadingGroup::CurrentReadBack, 0}, {ReadingGroup::CurrentReadBack, 1},
    {ReadingGroup::CurrentReadBack, 2}, {ReadingGroup::CurrentReadBack, 3},
    {ReadingGroup::Voltages, 4},        {ReadingGroup::Voltages, 5},
    {ReadingGroup::ErrorCode, 0},
};

// The group's index into m_groups, which the constructor fills in enum order.
std::size_t Index(ReadingGroup group) {
    return static_cast<std::size_t>(group);
}

// The mask with the lowest width bits set; width 8 gives 0xFF, and the shift is unsigned, so 1u <<
// 8 does not overflow.
QuantityMask AllOf(std::size_t width) {
    return static_cast<QuantityMask>((1u << width) - 1u);
}

// Rounds toward minus infinity, where / truncates toward zero: FloorDiv(-1, 60000) is -1 while -1
// / 60000 is 0, so a time just before zero falls in the interval before it. The divisor is
// positive, as the constructor clamps the interval to at least 1.
std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

// A value's whole number where it has one in 32 bits, else 0.
std::int32_t WholeNumber(float value) {
    // The range is checked before the cast, as converting a float outside the int32 range is
    // undefined. NaN and infinities fail isfinite, and 2147483648.0f (2^31) itself is excluded.
    const bool whole = std::isfinite(value) && std::trunc(value) == value &&
                       value >= -2147483648.0f && value < 2147483648.0f;
    return whole ? static_cast<std::int32_t>(value) : 0;
}

// A kept code counts where its float is the value kept beside it.
std::optional<std::int32_t> CodeOf(std::int32_t code, float value) {
    // Each of these gives none: a gap keeps code 0 beside NaN; a value 2.5 keeps WholeNumber's 0,
    // and 0.0f differs from 2.5; a reduced interval with no value keeps INT32_MAX beside a NaN
    // minimum.
    if (std::isnan(value) || static_cast<float>(code) != value) {
        return std::nullopt;
    }
    return code;
}

// The start of column c of columns over [from, to), without overflow for any range.
std::int64_t ColumnStart(std::int64_t from, std::int64_t to, int columns, int c) {
    // Taken in unsigned arithmetic, so to - from stays exact even when it exceeds the int64 range.
    const std::uint64_t span = static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from);
    const std::uint64_t n = static_cast<std::uint64_t>(columns);
    const std::uint64_t k = static_cast<std::uint64_t>(c);
    // Equals floor(span × c / columns) without forming span × c: with span = q × n + r, the offset
    // is q × k + floor(r × k / n), and r × k stays below n². For [0, 10) in 3 columns the starts
    // are 0, 3 and 6, and the end is 10.
    const std::uint64_t offset = span / n * k + span % n * k / n;
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(from) + offset);
}

// The source holds four values; slots 4 to 7 stay NaN, and a group of width 4 never reads them.
GroupReading Reading(ReadingGroup group, const std::array<std::int32_t, 4>& values) {
    GroupReading reading;
    reading.Group = group;
    reading.Values.fill(kNoValue);
    for (std::size_t c = 0; c < 4; ++c) {
        reading.Values[c] = static_cast<float>(values[c]);
    }
    return reading;
}

// The extremes and holes of one column, as runs are fed to it in time order.
struct ColumnFold {
    // Per quantity, the column's lowest value; meaningful only where the quantity's bit in Has is
    // set.
    std::array<float, kMaxTrackWidth> Min{};
    std::array<float, kMaxTrackWidth> Max{};
    // Quantities with at least one value in this column.
    QuantityMask Has = 0;
    // Quantities whose first value in the column may not be joined to the value before it.
    QuantityMask BreakBefore = 0;
    // Quantities broken after their first value in the column, or lying in a reduced interval with
    // holes.
    QuantityMask BreakInside = 0;
};

// Feeds entries to columns in time order; Pending holds, per quantity, whether a hole came
// after the last value.
class PlotFold {
public:
    // pending names the quantities that may not be joined from the entry before the first one fed;
    // PlotGroup derives it from that entry.
    PlotFold(std::size_t width, QuantityMask pending) : Width(width), Pending(pending) {}

    // An entry's extremes (NaN: no value); holes, for a reduced interval in which some reading
    // lacked a value, since it cannot say where, break the line before, inside and after it.
    void Entry(const float* min, const float* max, QuantityMask holes) {
        // Collects the quantities with a value in this entry; a NaN minimum (a gap, or a quantity
        // no reading had) adds nothing.
        QuantityMask valid = 0;
        for (std::size_t q = 0; q < Width; ++q) {
            if (!std::isnan(min[q])) {
                valid |= static_cast<QuantityMask>(1u << q);
                Extend(q, min[q], max[q]);
            }
        }
        // A quantity with no value here is no hole; it only sets its Pending bit below.
        holes &= valid;
        // A valued quantity breaks if the line before it was cut or its own interval has holes.
        const QuantityMask broken = (Pending | holes) & valid;
        // A break on the column's first value of a quantity goes to BreakBefore, later ones to
        // BreakInside. Example: samples 5, gap, 7 in one column set BreakInside for 7; with the
        // gap ending the previous column, 7 is first here and sets BreakBefore.
        const QuantityMask first = valid & static_cast<QuantityMask>(~Column.Has);
        Column.BreakBefore |= broken & first;
        Column.BreakInside |= (broken & static_cast<QuantityMask>(~first)) | holes;
        Column.Has |= valid;
        // The next entry may not join quantities lacking a value here, nor ones whose interval has
        // holes, since a hole may lie at its end.
        Pending = static_cast<QuantityMask>((AllOf(Width) & ~valid) | holes);
    }

    std::size_t Width;
    QuantityMask Pending;
    ColumnFold Column;

private:
    // The column's first value of q takes the entry's extremes; later entries only widen them.
    void Extend(std::size_t q, float min, float max) {
        if ((Column.Has >> q & 1u) == 0) {
            Column.Min[q] = min;
            Column.Max[q] = max;
        } else {
            Column.Min[q] = std::min(Column.Min[q], min);
            Column.Max[q] = std::max(Column.Max[q], max);
        }
    }
};

} // namespace

// The number of slots a group uses in its Values; every offset into the value deques multiplies by
// it.
int GroupWidth(ReadingGroup group) {
    switch (group) {
    case ReadingGroup::Temperatures:
        return 8;
    case ReadingGroup::Voltages:
        return 6;
    case ReadingGroup::ErrorCode:
        return 1;
    case ReadingGroup::CurrentReadBack:
    case ReadingGroup::Setpoints:
        return 4;
    }
    // Reached only for a value outside the enumerators.
    return 1;
}

ReadingGroup GroupOf(Quantity quantity) {
    return kPlaces[static_cast<std::size_t>(quantity)].Group;
}

int SlotOf(Quantity quantity) {
    return kPlaces[static_cast<std::size_t>(quantity)].Slot;
}

// Linear search over kPlaces. A pair no quantity occupies gives ErrorCode; PlotAll passes only
// slots below GroupWidth, and each of those matches.
Quantity QuantityAt(ReadingGroup group, int slot) {
    for (std::size_t q = 0; q < kQuantityCount; ++q) {
        if (kPlaces[q].Group == group && kPlaces[q].Slot == slot) {
            return static_cast<Quantity>(q);
        }
    }
    return Quantity::ErrorCode;
}

// Only these groups get silence gaps in Record and the silence cutoff in ValueAt.
bool IsPolled(ReadingGroup group) {
    return group == ReadingGroup::Temperatures || group == ReadingGroup::Voltages ||
           group == ReadingGroup::ErrorCode;
}

float ReadingFromText(std::string_view text) {
    double value = 0;
    if (!ParseWholeDecimal(text, value)) {
        return kNoValue;
    }
    // Clamping keeps the double within float range, as converting a larger double to float is
    // undefined.
    constexpr double kLargest = std::numeric_limits<float>::max();
    value = std::clamp(value, -kLargest, kLargest);
    // "-0" is 0, so that it is written back as "0".
    return static_cast<float>(value == 0 ? 0.0 : value);
}

// All eight slots are written, controller values in 0 to 3 and Tessel values in 4 to 7, so no fill
// is needed.
GroupReading TemperatureReading(const std::array<std::string, 4>& controller,
                                const std::array<std::string, 4>& tessel) {
    GroupReading reading;
    reading.Group = ReadingGroup::Temperatures;
    for (std::size_t c = 0; c < 4; ++c) {
        reading.Values[c] = ReadingFromText(controller[c]);
        reading.Values[4 + c] = ReadingFromText(tessel[c]);
    }
    return reading;
}

GroupReading VoltageReading(const std::array<std::string, 4>& led, const std::string& input,
                            const std::string& analog) {
    GroupReading reading;
    reading.Group = ReadingGroup::Voltages;
    // Slots 6 and 7, beyond the group's width, become NaN rather than 0.
    reading.Values.fill(kNoValue);
    for (std::size_t c = 0; c < 4; ++c) {
        reading.Values[c] = ReadingFromText(led[c]);
    }
    reading.Values[4] = ReadingFromText(input);
    reading.Values[5] = ReadingFromText(analog);
    return reading;
}

GroupReading ErrorCodeReading(std::int32_t code) {
    GroupReading reading;
    reading.Group = ReadingGroup::ErrorCode;
    reading.Values.fill(kNoValue);
    // The float may round a code beyond 2^24; ErrorCode keeps it exact for Record to store in
    // Codes.
    reading.Values[0] = static_cast<float>(code);
    reading.ErrorCode = code;
    return reading;
}

GroupReading CurrentReadBackReading(const std::array<std::int32_t, 4>& currents) {
    return Reading(ReadingGroup::CurrentReadBack, currents);
}

GroupReading SetpointReading(const std::array<std::int32_t, 4>& setpoints) {
    return Reading(ReadingGroup::Setpoints, setpoints);
}

ReadingHistory::Group::Group(ReadingGroup kind)
    : Kind(kind), Width(static_cast<std::size_t>(GroupWidth(kind))) {}

std::int64_t ReadingHistory::Group::FirstTime(std::size_t index) const {
    // Indices below Heads.size() are reduced entries, the rest samples. The shift drops a stamp's
    // gap bit and gives back its time, since now × 2 is even.
    return index < Heads.size() ? Heads[index].First : Stamps[index - Heads.size()] >> 1;
}

std::int64_t ReadingHistory::Group::LastTimeOf(std::size_t index) const {
    // A reduced entry ends Length after its start; a sample or gap ends where it begins.
    return index < Heads.size() ? Heads[index].First + Heads[index].Length
                                : Stamps[index - Heads.size()] >> 1;
}

TrackEntry ReadingHistory::Group::At(std::size_t index) const {
    TrackEntry entry;
    entry.Min.fill(kNoValue);
    entry.Max.fill(kNoValue);
    const auto width = static_cast<std::ptrdiff_t>(Width);
    if (index < Heads.size()) {
        const ReducedHead& head = Heads[index];
        // A head with Count 0 is a gap moved into the reduced tier by ReduceOldest.
        entry.Kind = head.Count == 0 ? EntryKind::Gap : EntryKind::Reduced;
        entry.First = head.First;
        entry.Last = head.First + head.Length;
        entry.Count = head.Count;
        entry.Missing = Missing[index];
        // Reduced values lie 2 × Width floats an entry, minima first: with Width 6, entry 2's
        // minima start at float 24 and its maxima at float 30.
        const auto values = ReducedValues.begin() + 2 * width * static_cast<std::ptrdiff_t>(index);
        std::copy(values, values + width, entry.Min.begin());
        std::copy(values + width, values + 2 * width, entry.Max.begin());
        if (KeepsCodes()) {
            entry.CodeMin = CodeOf(ReducedCodes[2 * index], entry.Min[0]);
            entry.CodeMax = CodeOf(ReducedCodes[2 * index + 1], entry.Max[0]);
        }
        return entry;
    }
    const std::size_t sample = index - Heads.size();
    const bool gap = (Stamps[sample] & 1) != 0;
    entry.Kind = gap ? EntryKind::Gap : EntryKind::Sample;
    entry.First = Stamps[sample] >> 1;
    entry.Last = entry.First;
    entry.Count = gap ? 0 : 1;
    const auto values = Values.begin() + width * static_cast<std::ptrdiff_t>(sample);
    std::copy(values, values + width, entry.Min.begin());
    std::copy(values, values + width, entry.Max.begin());
    // A sample marks missing quantities only by NaN, so Missing is rebuilt from them; a gap gets
    // every bit.
    for (std::size_t q = 0; q < Width; ++q) {
        if (std::isnan(entry.Min[q])) {
            entry.Missing |= static_cast<QuantityMask>(1u << q);
        }
    }
    // A sample's lowest and highest code are the same code.
    if (KeepsCodes()) {
        entry.CodeMin = CodeOf(Codes[sample], entry.Min[0]);
        entry.CodeMax = entry.CodeMin;
    }
    return entry;
}

ReadingHistory::ReadingHistory(UtcClock clock, HistoryLimits limits)
    : m_clock(std::move(clock)), m_limits(limits) {
    // Limits that would break the arithmetic or the order of the tiers are brought into range.
    constexpr std::int64_t kDay = 24 * 3600 * 1000LL;
    // The one-day bound keeps a reduced entry's Length, below one interval, within uint32 (86 400
    // 000 < 2^32). The lower bound 1 keeps the divisions in Age and FloorDiv off zero.
    m_limits.PeriodMs = std::clamp<std::int64_t>(m_limits.PeriodMs, 1, kDay);
    m_limits.SilentPeriods = std::clamp<std::int64_t>(m_limits.SilentPeriods, 1, 1000);
    m_limits.ReductionIntervalMs = std::clamp<std::int64_t>(m_limits.ReductionIntervalMs, 1, kDay);
    // RetentionMs is at least FullResolutionMs, so reduced entries are never dropped younger than
    // the samples.
    m_limits.FullResolutionMs = std::clamp<std::int64_t>(m_limits.FullResolutionMs, 0, 3650 * kDay);
    m_limits.RetentionMs =
        std::clamp<std::int64_t>(m_limits.RetentionMs, m_limits.FullResolutionMs, 3650 * kDay);
    // Groups are created in enum order, so Index(kind) finds each.
    for (int g = 0; g < kReadingGroupCount; ++g) {
        m_groups.emplace_back(static_cast<ReadingGroup>(g));
    }
}

std::int64_t ReadingHistory::Now(const Group& group) const {
    // The clamp keeps now × 2 and LastTime + silence far from overflow. The max stamps a clock
    // that went back with the last time: last 50 000 and clock 40 000 give 50 000.
    const std::int64_t now = std::clamp<std::int64_t>(m_clock(), -kTimeLimit, kTimeLimit);
    return group.HasEntries ? std::max(now, group.LastTime) : now;
}

void ReadingHistory::Record(const GroupReading& reading) {
    Group& group = m_groups[Index(reading.Group)];
    const std::int64_t now = Now(group);
    // With the defaults, 3 × 3000 = 9000 ms.
    const std::int64_t silence = m_limits.SilentPeriods * m_limits.PeriodMs;
    // The gap is stamped when the silence became one: a last reading at 10 000 and now at 25 000
    // give a gap at 19 000, then the sample at 25 000. None is added before the first reading or
    // after a gap.
    if (IsPolled(group.Kind) && group.HasEntries && !group.EndsInGap &&
        now - group.LastTime > silence) {
        AppendGap(group, group.LastTime + silence);
    }
    group.Stamps.push_back(now * 2);
    // Only the group's Width values are kept, whatever the reading's later slots hold.
    group.Values.insert(group.Values.end(), reading.Values.begin(),
                        reading.Values.begin() + static_cast<std::ptrdiff_t>(group.Width));
    if (group.KeepsCodes()) {
        // A code the unit sent is kept exactly; otherwise the value's whole number, which At
        // accepts only where its float equals the value.
        group.Codes.push_back(reading.ErrorCode ? *reading.ErrorCode
                                                : WholeNumber(reading.Values[0]));
    }
    group.HasEntries = true;
    group.EndsInGap = false;
    group.LastTime = now;
    // Aging runs on every append, so each reading is moved and dropped once.
    Age(group, now);
}

void ReadingHistory::MarkGap() {
    for (int g = 0; g < kReadingGroupCount; ++g) {
        MarkGap(static_cast<ReadingGroup>(g));
    }
}

void ReadingHistory::MarkGap(ReadingGroup kind) {
    Group& group = m_groups[Index(kind)];
    // Nothing is added before the first reading or right after a gap, so repeated calls add one
    // gap.
    if (group.HasEntries && !group.EndsInGap) {
        const std::int64_t now = Now(group);
        AppendGap(group, now);
        Age(group, now);
    }
}

void ReadingHistory::AppendGap(Group& group, std::int64_t time) {
    // The odd stamp marks a gap; Width NaNs and a code 0 keep Values and Codes in step with
    // Stamps.
    group.Stamps.push_back(time * 2 + 1);
    group.Values.insert(group.Values.end(), group.Width, kNoValue);
    if (group.KeepsCodes()) {
        group.Codes.push_back(0);
    }
    group.EndsInGap = true;
    group.LastTime = time;
}

// Removes the oldest sample or gap from every sample deque together, keeping their offsets
// aligned.
void ReadingHistory::PopSample(Group& group) {
    group.Stamps.pop_front();
    group.Values.erase(group.Values.begin(),
                       group.Values.begin() + static_cast<std::ptrdiff_t>(group.Width));
    if (group.KeepsCodes()) {
        group.Codes.pop_front();
    }
}

void ReadingHistory::AppendReduced(Group& group, const ReducedHead& head, QuantityMask missing,
                                   const float* min, const float* max, std::int32_t codeMin,
                                   std::int32_t codeMax) {
    // The four reduced deques gain one entry together: a head, a mask, 2 × Width floats and, for
    // the error code group, two codes.
    group.Heads.push_back(head);
    group.Missing.push_back(missing);
    group.ReducedValues.insert(group.ReducedValues.end(), min, min + group.Width);
    group.ReducedValues.insert(group.ReducedValues.end(), max, max + group.Width);
    if (group.KeepsCodes()) {
        group.ReducedCodes.push_back(codeMin);
        group.ReducedCodes.push_back(codeMax);
    }
}

void ReadingHistory::Age(Group& group, std::int64_t now) {
    // With the defaults, 2 × 28 800 + 2 = 57 602 samples and 2 × 10 080 + 2 = 20 162 reduced
    // entries.
    const std::size_t maxSamples =
        2 * static_cast<std::size_t>(m_limits.FullResolutionMs / m_limits.PeriodMs) + 2;
    const std::size_t maxReduced =
        2 * static_cast<std::size_t>(m_limits.RetentionMs / m_limits.ReductionIntervalMs) + 2;
    const std::int64_t cutoff = now - m_limits.FullResolutionMs;
    // Each call moves one gap or run, and force is re-evaluated each pass; the loop stops at the
    // first entry not ready.
    while (ReduceOldest(group, cutoff, group.Stamps.size() > maxSamples)) {
    }
    const std::int64_t retained = now - m_limits.RetentionMs;
    // A reduced entry goes once its end lies before the retention limit, or while the tier is over
    // its count.
    while (!group.Heads.empty() &&
           (group.Heads.front().First + group.Heads.front().Length < retained ||
            group.Heads.size() > maxReduced)) {
        group.Heads.pop_front();
        group.Missing.pop_front();
        group.ReducedValues.erase(group.ReducedValues.begin(),
                                  group.ReducedValues.begin() +
                                      static_cast<std::ptrdiff_t>(2 * group.Width));
        if (group.KeepsCodes()) {
            group.ReducedCodes.pop_front();
            group.ReducedCodes.pop_front();
        }
    }
}

// Moves the oldest gap, or the oldest interval's run of samples, to the reduced tier once it
// lies wholly before the cutoff. A run ends at the interval's end or at a gap; it is moved
// only when a later entry shows that it has ended. Forced (too many samples), the oldest run
// moves at once.
bool ReadingHistory::ReduceOldest(Group& group, std::int64_t cutoff, bool force) {
    if (group.Stamps.empty()) {
        return false;
    }
    const std::int64_t first = group.Stamps.front() >> 1;
    std::array<float, kMaxTrackWidth> min;
    std::array<float, kMaxTrackWidth> max;
    min.fill(kNoValue);
    max.fill(kNoValue);
    if ((group.Stamps.front() & 1) != 0) {
        if (!force && first >= cutoff) {
            return false;
        }
        // Consecutive gaps collapse into one gap head; a gap right after a gap head is dropped.
        if (group.Heads.empty() || group.Heads.back().Count != 0) {
            AppendReduced(group, {first, 0, 0}, AllOf(group.Width), min.data(), max.data(), 0, 0);
        }
        PopSample(group);
        return true;
    }
    const std::int64_t interval = m_limits.ReductionIntervalMs;
    const std::int64_t slot = FloorDiv(first, interval);
    // A run moves only once its whole interval lies before the cutoff. Interval 60 000 and first
    // 125 000 give slot 2, ending at 180 000, so the cutoff must be 180 000 or later.
    if (!force && slot * interval + interval > cutoff) {
        return false;
    }
    ReducedHead head;
    head.First = first;
    QuantityMask missing = 0;
    std::int32_t codeMin = std::numeric_limits<std::int32_t>::max();
    std::int32_t codeMax = std::numeric_limits<std::int32_t>::min();
    // A forced run stops short of the newest sample, and may leave the rest of its interval
    // to another reduced entry.
    const std::size_t limit = force ? group.Stamps.size() - 1 : group.Stamps.size();
    std::size_t end = 0;
    // The run stops at a gap, at the next interval's first sample, or at limit.
    for (; end < limit && (group.Stamps[end] & 1) == 0 &&
           FloorDiv(group.Stamps[end] >> 1, interval) == slot;
         ++end) {
        // Within one interval of at most a day, so the cast to 32 bits holds; Length ends as the
        // last sample's offset.
        head.Length = static_cast<std::uint32_t>((group.Stamps[end] >> 1) - first);
        ++head.Count;
        for (std::size_t q = 0; q < group.Width; ++q) {
            const float value = group.Values[end * group.Width + q];
            if (std::isnan(value)) {
                missing |= static_cast<QuantityMask>(1u << q);
                continue;
            }
            min[q] = std::isnan(min[q]) ? value : std::min(min[q], value);
            max[q] = std::isnan(max[q]) ? value : std::max(max[q], value);
        }
        // The error code group has width 1, so Values[end] is that sample's value; codes come only
        // from samples that had one.
        if (group.KeepsCodes() && !std::isnan(group.Values[end])) {
            codeMin = std::min(codeMin, group.Codes[end]);
            codeMax = std::max(codeMax, group.Codes[end]);
        }
    }
    // end is 0 only when limit is 0. A run reaching the newest sample stays until a later entry
    // shows it has ended.
    if (end == 0 || (!force && end == group.Stamps.size())) {
        return false;
    }
    AppendReduced(group, head, missing, min.data(), max.data(), codeMin, codeMax);
    for (std::size_t i = 0; i < end; ++i) {
        PopSample(group);
    }
    return true;
}

void ReadingHistory::PlotGroup(const Group& group, std::int64_t from, std::int64_t to, int columns,
                               const ColumnsBySlot& out) const {
    const std::size_t width = group.Width;
    for (std::size_t q = 0; q < width; ++q) {
        if (out[q] != nullptr) {
            // Every wanted vector gets the column count of empty columns, so an early return still
            // yields columns with HasData false; a negative count gives none.
            out[q]->assign(static_cast<std::size_t>(std::max(columns, 0)), PlotColumn{});
        }
    }
    const std::size_t size = group.Size();
    if (columns <= 0 || to <= from || size == 0) {
        return;
    }
    // The first entry that ends at or after from; entries never overlap, so their ends rise.
    std::size_t low = 0;
    // Lower bound on LastTimeOf: low ends as the first entry ending at or after from, or size.
    for (std::size_t count = size; count > 0;) {
        const std::size_t half = count / 2;
        if (group.LastTimeOf(low + half) < from) {
            low += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    // Whether the line may come into the range from the entry just before it.
    QuantityMask pending = AllOf(width);
    if (low > 0) {
        const TrackEntry before = group.At(low - 1);
        if (before.Kind != EntryKind::Gap) {
            const QuantityMask holes = before.Kind == EntryKind::Reduced ? before.Missing : 0;
            QuantityMask valid = 0;
            for (std::size_t q = 0; q < width; ++q) {
                if (!std::isnan(before.Min[q])) {
                    valid |= static_cast<QuantityMask>(1u << q);
                }
            }
            // Only quantities the previous entry had, without holes, may join. Example: width 2,
            // previous sample with slot 0 read and slot 1 NaN gives pending 0b10; a previous gap
            // leaves all pending.
            pending = static_cast<QuantityMask>(AllOf(width) & ~(valid & ~holes));
        }
    }

    // An entry that spans a column border is fed to both columns; after it, Pending holds its
    // own holes, so the second column finds it joined to itself unless it has holes.
    PlotFold fold(width, pending);
    std::size_t high = low;
    const std::size_t reduced = group.Heads.size();
    std::array<float, kMaxTrackWidth> min{};
    std::array<float, kMaxTrackWidth> max{};
    for (int c = 0; c < columns; ++c) {
        // Each column is [start, end) from ColumnStart, so the columns tile [from, to) exactly.
        const std::int64_t start = ColumnStart(from, to, columns, c);
        const std::int64_t end = ColumnStart(from, to, columns, c + 1);
        fold.Column = ColumnFold{};
        // low only moves forward and stops at the first entry reaching into this column, so an
        // entry spanning a border is fed again here.
        while (low < size && group.LastTimeOf(low) < start) {
            ++low;
        }
        // high never goes back either, so the column's entries are [low, high) and the scan is
        // linear overall.
        high = std::max(high, low);
        while (high < size && group.FirstTime(high) < end) {
            ++high;
        }
        std::size_t i = low;
        // Reduced entries come first in index order, read straight from ReducedValues, 2 × Width
        // floats at a time.
        if (i < std::min(high, reduced)) {
            auto value = group.ReducedValues.begin() + static_cast<std::ptrdiff_t>(2 * width * i);
            for (; i < std::min(high, reduced); ++i) {
                for (std::size_t q = 0; q < width; ++q, ++value) {
                    min[q] = *value;
                }
                for (std::size_t q = 0; q < width; ++q, ++value) {
                    max[q] = *value;
                }
                fold.Entry(min.data(), max.data(), group.Missing[i]);
            }
        }
        // Samples follow with equal minimum and maximum and no holes; a gap's NaNs leave every
        // quantity unjoinable.
        if (i < high) {
            auto value = group.Values.begin() + static_cast<std::ptrdiff_t>(width * (i - reduced));
            for (; i < high; ++i) {
                for (std::size_t q = 0; q < width; ++q, ++value) {
                    min[q] = *value;
                }
                fold.Entry(min.data(), min.data(), 0);
            }
        }
        // Min, Max and the break flags are written only where HasData; other columns keep the
        // defaults from assign.
        for (std::size_t q = 0; q < width; ++q) {
            if (out[q] == nullptr) {
                continue;
            }
            const QuantityMask bit = static_cast<QuantityMask>(1u << q);
            PlotColumn& column = (*out[q])[static_cast<std::size_t>(c)];
            column.HasData = (fold.Column.Has & bit) != 0;
            if (column.HasData) {
                column.Min = fold.Column.Min[q];
                column.Max = fold.Column.Max[q];
                column.BreakBefore = (fold.Column.BreakBefore & bit) != 0;
                column.BreakInside = (fold.Column.BreakInside & bit) != 0;
            }
        }
    }
}

std::vector<PlotColumn> ReadingHistory::Plot(Quantity quantity, std::int64_t from, std::int64_t to,
                                             int columns) const {
    std::vector<PlotColumn> columnsOut;
    ColumnsBySlot out{};
    // Only the quantity's slot gets a target; PlotGroup skips the null ones.
    out[static_cast<std::size_t>(SlotOf(quantity))] = &columnsOut;
    PlotGroup(m_groups[Index(GroupOf(quantity))], from, to, columns, out);
    return columnsOut;
}

std::array<std::vector<PlotColumn>, kQuantityCount>
ReadingHistory::PlotAll(std::int64_t from, std::int64_t to, int columns) const {
    std::array<std::vector<PlotColumn>, kQuantityCount> all;
    PlotAll(from, to, columns, all);
    return all;
}

void ReadingHistory::PlotAll(std::int64_t from, std::int64_t to, int columns,
                             std::array<std::vector<PlotColumn>, kQuantityCount>& all) const {
    for (const Group& group : m_groups) {
        ColumnsBySlot out{};
        // Each slot points at its quantity's vector; assign in PlotGroup reuses their capacity
        // between calls.
        for (int slot = 0; slot < GroupWidth(group.Kind); ++slot) {
            out[static_cast<std::size_t>(slot)] =
                &all[static_cast<std::size_t>(QuantityAt(group.Kind, slot))];
        }
        PlotGroup(group, from, to, columns, out);
    }
}

namespace {

std::optional<ReadingValue> ValueOf(const TrackEntry& entry, int slot) {
    const float min = entry.Min[static_cast<std::size_t>(slot)];
    // A gap, or a quantity no reading of the entry had, gives none; a sample yields Min equal to
    // Max and Count 1.
    if (entry.Kind == EntryKind::Gap || std::isnan(min)) {
        return std::nullopt;
    }
    ReadingValue value;
    value.First = entry.First;
    value.Last = entry.Last;
    value.Min = min;
    value.Max = entry.Max[static_cast<std::size_t>(slot)];
    value.Count = entry.Count;
    value.Reduced = entry.Kind == EntryKind::Reduced;
    return value;
}

} // namespace

std::optional<ReadingValue> ReadingHistory::ValueAt(Quantity quantity, std::int64_t time) const {
    const Group& group = m_groups[Index(GroupOf(quantity))];
    if (group.Size() == 0 || time == std::numeric_limits<std::int64_t>::max()) {
        return std::nullopt;
    }
    // The last entry that begins at or before time.
    std::size_t after = 0;
    // Upper bound on FirstTime: after counts the entries beginning at or before time.
    for (std::size_t count = group.Size(); count > 0;) {
        const std::size_t half = count / 2;
        if (group.FirstTime(after + half) <= time) {
            after += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    // The time lies before the oldest entry.
    if (after == 0) {
        return std::nullopt;
    }
    const TrackEntry entry = group.At(after - 1);
    // With a last reading at 10 000 and a 9000 ms silence, any time after 19 000 gives none.
    if (IsPolled(group.Kind) && time - entry.Last > m_limits.SilentPeriods * m_limits.PeriodMs) {
        return std::nullopt;
    }
    return ValueOf(entry, SlotOf(quantity));
}

std::optional<ReadingValue> ReadingHistory::Latest(Quantity quantity) const {
    const Group& group = m_groups[Index(GroupOf(quantity))];
    if (group.Size() == 0) {
        return std::nullopt;
    }
    return ValueOf(group.At(group.Size() - 1), SlotOf(quantity));
}

std::optional<std::int32_t> ReadingHistory::LatestErrorCode() const {
    const Group& group = m_groups[Index(ReadingGroup::ErrorCode)];
    if (group.Size() == 0) {
        return std::nullopt;
    }
    // A sample's CodeMax equals its CodeMin; a gap or a value with no matching code gives none.
    return group.At(group.Size() - 1).CodeMax;
}

void ReadingHistory::ForEachEntry(const std::function<void(const HistoryEntry&)>& visit) const {
    // Per group, the index of its next entry to visit.
    std::array<std::size_t, kReadingGroupCount> next{};
    for (;;) {
        std::size_t earliest = m_groups.size();
        for (std::size_t g = 0; g < m_groups.size(); ++g) {
            // Strict < keeps the lower group on equal first times. Each group is already in time
            // order, so this merges them with one pass over the groups per entry.
            if (next[g] < m_groups[g].Size() &&
                (earliest == m_groups.size() ||
                 m_groups[g].FirstTime(next[g]) < m_groups[earliest].FirstTime(next[earliest]))) {
                earliest = g;
            }
        }
        if (earliest == m_groups.size()) {
            return;
        }
        HistoryEntry entry;
        entry.Group = static_cast<ReadingGroup>(earliest);
        entry.Entry = m_groups[earliest].At(next[earliest]);
        visit(entry);
        ++next[earliest];
    }
}

bool ReadingHistory::Empty() const {
    return std::all_of(m_groups.begin(), m_groups.end(),
                       [](const Group& group) { return group.Size() == 0; });
}

std::optional<std::int64_t> ReadingHistory::FirstTime() const {
    std::optional<std::int64_t> first;
    for (const Group& group : m_groups) {
        if (group.Size() != 0) {
            // Entries are in time order, so a group's oldest is index 0.
            const std::int64_t time = group.FirstTime(0);
            first = first ? std::min(*first, time) : time;
        }
    }
    return first;
}
