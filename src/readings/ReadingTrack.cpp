/*
 * Stores a track's entries in chunks of kChunkEntries columnar slots, with times kept as 32-bit
 * offsets from each chunk's first time. Beside the entries it keeps a tree of run summaries with
 * fan-out kFanOut, so long ranges can be drawn quickly. Every append goes through Reserve, which
 * picks or opens the chunk and slot; the caller then writes the columns and calls Appended.
 * Appended raises m_end and builds each tree node the new entry completes, merging Leaf or lower
 * Node summaries with JoinRuns. PopFront advances m_begin and releases the chunks and nodes that
 * lie wholly before it, and Gallop searches entries by time for the two lookup methods.
 */
#include "readings/ReadingTrack.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Marks a value that was not read; every test for it goes through std::isnan, since NaN compares
// unequal even to itself.
constexpr float kNoValue = std::numeric_limits<float>::quiet_NaN();
// 4294967295, the largest offset or length a 32-bit slot holds; Reserve and AppendReduced compare
// against it in 64 bits before narrowing.
constexpr std::int64_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();

// A mask with only the quantity's bit set; quantities run from 0 to kMaxTrackWidth - 1, so with 8
// the highest bit, 128, still fits the 8-bit mask.
QuantityMask Bit(int quantity) {
    return static_cast<QuantityMask>(1u << quantity);
}

} // namespace

// Merges the masks first, then the extremes per quantity. A run whose Valid bit is clear for a
// quantity counts only as holes for it, so it adds to the other run's Lead or Tail but never to
// its extremes.
RunSummary JoinRuns(const RunSummary& earlier, const RunSummary& later, int width) {
    const QuantityMask a = earlier.Valid;
    const QuantityMask b = later.Valid;
    RunSummary joined;
    joined.Valid = a | b;
    // A quantity that only the later run has begins after the earlier run's holes, and one
    // that only the earlier run has ends before the later run's.
    joined.Lead = static_cast<QuantityMask>((earlier.Lead & a) | (b & ~a));
    joined.Tail = static_cast<QuantityMask>((later.Tail & b) | (a & ~b));
    // Inner also gains a quantity that both runs hold when a hole sits at the seam, after the
    // earlier run's last value or before the later run's first. Example: earlier Valid 0b1 with
    // Tail 0b1, and later Valid 0b1 with Lead 0, give Inner 0b1.
    joined.Inner = static_cast<QuantityMask>((earlier.Inner & a) | (later.Inner & b) |
                                             (a & b & (earlier.Tail | later.Lead)));
    // Quantities in neither run keep the zeros of a fresh summary; their clear Valid bit tells
    // readers to ignore them.
    for (int q = 0; q < width; ++q) {
        const QuantityMask bit = Bit(q);
        if ((a & b & bit) != 0) {
            joined.Min[q] = std::min(earlier.Min[q], later.Min[q]);
            joined.Max[q] = std::max(earlier.Max[q], later.Max[q]);
        } else if ((a & bit) != 0) {
            joined.Min[q] = earlier.Min[q];
            joined.Max[q] = earlier.Max[q];
        } else if ((b & bit) != 0) {
            joined.Min[q] = later.Min[q];
            joined.Max[q] = later.Max[q];
        }
    }
    return joined;
}

// Clamps the width to 1 through kMaxTrackWidth, so 0 becomes 1 and 12 becomes 8, which keeps every
// quantity's bit inside QuantityMask.
ReadingTrack::ReadingTrack(int width, bool reduced)
    : m_width(std::clamp(width, 1, kMaxTrackWidth)), m_reduced(reduced) {}

// Entry numbers never restart, so index / kChunkEntries is an absolute chunk number, and
// subtracting the first kept chunk's number gives the deque position. Example: index 200 lies in
// chunk 3, which is position 1 when chunk 2 is first.
const ReadingTrack::Chunk& ReadingTrack::ChunkOf(std::uint64_t index) const {
    return m_chunks[static_cast<std::size_t>(index / kChunkEntries - m_firstChunk)];
}

ReadingTrack::Chunk& ReadingTrack::ChunkOf(std::uint64_t index) {
    return m_chunks[static_cast<std::size_t>(index / kChunkEntries - m_firstChunk)];
}

std::int64_t ReadingTrack::FirstTime(std::uint64_t index) const {
    const Chunk& chunk = ChunkOf(index);
    return chunk.Base + chunk.Offsets[index % kChunkEntries];
}

std::int64_t ReadingTrack::LastTime(std::uint64_t index) const {
    const Chunk& chunk = ChunkOf(index);
    const std::size_t slot = index % kChunkEntries;
    const std::int64_t first = chunk.Base + chunk.Offsets[slot];
    // Only reduced tracks store lengths; a sample, and any filler copied from it, has Last equal
    // to First.
    return m_reduced ? first + chunk.Lengths[slot] : first;
}

EntryKind ReadingTrack::KindAt(std::uint64_t index) const {
    const Chunk& chunk = ChunkOf(index);
    // The gap bit is tested first, so a gap on a reduced track still reports Gap; fillers copied
    // from a gap carry the bit too.
    if ((chunk.Gaps >> (index % kChunkEntries) & 1u) != 0) {
        return EntryKind::Gap;
    }
    return m_reduced ? EntryKind::Reduced : EntryKind::Sample;
}

TrackEntry ReadingTrack::At(std::uint64_t index) const {
    const Chunk& chunk = ChunkOf(index);
    const std::size_t slot = index % kChunkEntries;
    TrackEntry entry;
    entry.Kind = KindAt(index);
    entry.First = FirstTime(index);
    entry.Last = LastTime(index);
    // Slots past m_width stay NaN, so the copied entry never shows stale numbers there.
    entry.Min.fill(kNoValue);
    entry.Max.fill(kNoValue);
    const float* min = &chunk.Min[slot * static_cast<std::size_t>(m_width)];
    // On a track of samples, Max reads the same slot as Min, since a single reading is its own
    // extreme.
    const float* max = m_reduced ? &chunk.Max[slot * static_cast<std::size_t>(m_width)] : min;
    std::copy(min, min + m_width, entry.Min.begin());
    std::copy(max, max + m_width, entry.Max.begin());
    if (m_reduced) {
        entry.Count = chunk.Counts[slot];
        entry.Missing = chunk.Missing[slot];
    } else {
        // Samples store no counts or masks: Count is 1 for a reading and 0 for a gap, and Missing
        // is rebuilt from the NaN values, so a gap reports every quantity missing.
        entry.Count = entry.Kind == EntryKind::Gap ? 0 : 1;
        for (int q = 0; q < m_width; ++q) {
            if (std::isnan(entry.Min[q])) {
                entry.Missing |= Bit(q);
            }
        }
    }
    return entry;
}

RunSummary ReadingTrack::Leaf(std::uint64_t index) const {
    RunSummary leaf;
    const Chunk& chunk = ChunkOf(index);
    const std::size_t slot = index % kChunkEntries;
    // A gap returns the fresh summary with Valid 0, which JoinRuns treats as a hole in every
    // quantity.
    if ((chunk.Gaps >> slot & 1u) != 0) {
        return leaf;
    }
    const float* min = &chunk.Min[slot * static_cast<std::size_t>(m_width)];
    const float* max = m_reduced ? &chunk.Max[slot * static_cast<std::size_t>(m_width)] : min;
    // A sample sets Valid for each non-NaN value and sets no hole bits; a value it lacks is
    // already a hole by leaving Valid clear.
    for (int q = 0; q < m_width; ++q) {
        if (!std::isnan(min[q])) {
            leaf.Valid |= Bit(q);
            leaf.Min[q] = min[q];
            leaf.Max[q] = max[q];
        }
    }
    // A reduced entry that held a value, but also had a reading without it, cannot tell where the
    // hole fell. It is therefore marked before, between and after its values at once.
    if (m_reduced) {
        const QuantityMask holes = chunk.Missing[slot] & leaf.Valid;
        leaf.Lead = holes;
        leaf.Inner = holes;
        leaf.Tail = holes;
    }
    return leaf;
}

// Fills the rest of the open chunk with copies of its last entry, marked as fillers. A copy
// right behind its original changes no extreme, no break and no value at any time, so the
// plot and the cursor read fillers as they come; iteration and reduction pass over them.
void ReadingTrack::FillChunk() {
    Chunk& chunk = m_chunks.back();
    // Reserve calls this only while m_end is not a multiple of kChunkEntries, so the open chunk is
    // partly filled and m_end - 1 is its last written slot.
    const std::size_t last = (m_end - 1) % kChunkEntries;
    const std::size_t width = static_cast<std::size_t>(m_width);
    const bool gap = (chunk.Gaps >> last & 1u) != 0;
    // Each copy goes through Appended, so m_end rises to the chunk's end and the summary tree
    // covers fillers like any entry; a chunk holding 60 entries gets 4 fillers.
    while (m_end % kChunkEntries != 0) {
        const std::size_t slot = m_end % kChunkEntries;
        // The same offset as the original, so the filler begins where it does and times stay in
        // order.
        chunk.Offsets[slot] = chunk.Offsets[last];
        std::copy(&chunk.Min[last * width], &chunk.Min[last * width] + width,
                  &chunk.Min[slot * width]);
        if (m_reduced) {
            std::copy(&chunk.Max[last * width], &chunk.Max[last * width] + width,
                      &chunk.Max[slot * width]);
            chunk.Lengths[slot] = chunk.Lengths[last];
            chunk.Counts[slot] = chunk.Counts[last];
            chunk.Missing[slot] = chunk.Missing[last];
        }
        // A gap's fillers are gaps too, so KindAt and Leaf report them as holes.
        if (gap) {
            chunk.Gaps |= std::uint64_t{1} << slot;
        }
        chunk.Fillers |= std::uint64_t{1} << slot;
        Appended();
    }
}

bool ReadingTrack::IsFiller(std::uint64_t index) const {
    return (ChunkOf(index).Fillers >> (index % kChunkEntries) & 1u) != 0;
}

ReadingTrack::Chunk& ReadingTrack::Reserve(std::int64_t time, std::size_t& slot) {
    // A chunk reaches 49.7 days from its first time: an entry beyond opens a chunk of its own.
    if (m_end % kChunkEntries != 0 && time - m_chunks.back().Base > kMaxOffset) {
        // After filling, m_end sits on a chunk boundary, so the test below opens a chunk whose
        // Base is this time.
        FillChunk();
    }
    if (m_end % kChunkEntries == 0) {
        if (m_chunks.empty()) {
            // m_firstChunk is set only when no chunk is kept, at the start or after PopFront
            // dropped them all, so ChunkOf's index / kChunkEntries - m_firstChunk stays right.
            m_firstChunk = m_end / kChunkEntries;
        }
        Chunk chunk;
        chunk.Base = time;
        const std::size_t values = kChunkEntries * static_cast<std::size_t>(m_width);
        chunk.Offsets = std::make_unique<std::uint32_t[]>(kChunkEntries);
        chunk.Min = std::make_unique<float[]>(values);
        // The reduced-only columns are allocated only on reduced tracks; on a track of samples
        // those pointers stay null.
        if (m_reduced) {
            chunk.Lengths = std::make_unique<std::uint32_t[]>(kChunkEntries);
            chunk.Counts = std::make_unique<std::uint32_t[]>(kChunkEntries);
            chunk.Max = std::make_unique<float[]>(values);
            chunk.Missing = std::make_unique<QuantityMask[]>(kChunkEntries);
        }
        m_chunks.push_back(std::move(chunk));
    }
    Chunk& chunk = m_chunks.back();
    slot = m_end % kChunkEntries;
    // The narrowing is exact: the check above opens a new chunk whenever time - Base exceeds
    // kMaxOffset, and times do not go back, so the offset lies in 0 to 4294967295.
    chunk.Offsets[slot] = static_cast<std::uint32_t>(time - chunk.Base);
    return chunk;
}

void ReadingTrack::AppendSample(std::int64_t time, const float* values) {
    std::size_t slot = 0;
    Chunk& chunk = Reserve(time, slot);
    // Only the values are stored; a sample's kind, count and missing set are all derived from them
    // and from the gap bit when read.
    std::copy(values, values + m_width, &chunk.Min[slot * static_cast<std::size_t>(m_width)]);
    Appended();
}

void ReadingTrack::AppendReduced(const TrackEntry& entry) {
    // Clamped before the 32-bit store, so an interval whose Last comes before its First stores
    // length 0.
    const std::int64_t length = std::clamp<std::int64_t>(entry.Last - entry.First, 0, kMaxOffset);
    std::size_t slot = 0;
    Chunk& chunk = Reserve(entry.First, slot);
    const std::size_t at = slot * static_cast<std::size_t>(m_width);
    std::copy(entry.Min.begin(), entry.Min.begin() + m_width, &chunk.Min[at]);
    if (m_reduced) {
        std::copy(entry.Max.begin(), entry.Max.begin() + m_width, &chunk.Max[at]);
        chunk.Lengths[slot] = static_cast<std::uint32_t>(length);
        chunk.Counts[slot] = entry.Count;
        chunk.Missing[slot] = entry.Missing;
    }
    Appended();
}

void ReadingTrack::AppendGap(std::int64_t time) {
    std::size_t slot = 0;
    Chunk& chunk = Reserve(time, slot);
    const std::size_t at = slot * static_cast<std::size_t>(m_width);
    // NaN values make Leaf and FeedEntries treat the slot as holding nothing.
    std::fill(&chunk.Min[at], &chunk.Min[at] + m_width, kNoValue);
    chunk.Gaps |= std::uint64_t{1} << slot;
    if (m_reduced) {
        std::fill(&chunk.Max[at], &chunk.Max[at] + m_width, kNoValue);
        chunk.Lengths[slot] = 0;
        chunk.Counts[slot] = 0;
        // All width bits are set: width 3 gives 0b111, and width 8 gives 255, which still fits the
        // mask.
        chunk.Missing[slot] = static_cast<QuantityMask>((1u << m_width) - 1u);
    }
    Appended();
}

RunSummary ReadingTrack::Node(std::size_t level, std::uint64_t index) const {
    const Level& stored = m_levels[level - 1];
    // Node numbers are absolute per level; index - First finds the node among those kept, and each
    // node takes 2 * m_width floats in Bounds. Minima and maxima past the width stay 0.
    const std::size_t at = static_cast<std::size_t>(index - stored.First);
    const std::size_t width = static_cast<std::size_t>(m_width);
    RunSummary node;
    const auto bounds = stored.Bounds.begin() + static_cast<std::ptrdiff_t>(at * 2 * width);
    std::copy(bounds, bounds + m_width, node.Min.begin());
    std::copy(bounds + m_width, bounds + 2 * m_width, node.Max.begin());
    const std::array<QuantityMask, 4>& masks = stored.Masks[at];
    node.Valid = masks[0];
    node.Lead = masks[1];
    node.Inner = masks[2];
    node.Tail = masks[3];
    return node;
}

void ReadingTrack::StoreNode(std::size_t level, const RunSummary& summary) {
    Level& stored = m_levels[level - 1];
    // Appends only at the end, so nodes must be stored in number order with none skipped; Appended
    // stores even placeholders to keep this.
    stored.Bounds.insert(stored.Bounds.end(), summary.Min.begin(), summary.Min.begin() + m_width);
    stored.Bounds.insert(stored.Bounds.end(), summary.Max.begin(), summary.Max.begin() + m_width);
    stored.Masks.push_back({summary.Valid, summary.Lead, summary.Inner, summary.Tail});
}

// Builds every node that the entry just appended completes: one node per level of which the
// appended entry is the last descendant.
void ReadingTrack::Appended() {
    ++m_end;
    std::uint64_t count = m_end; // nodes made so far at the level below the one being built
    // count is the number of complete units at the level below, and a node of this level completes
    // each time that number reaches a multiple of kFanOut. Example: at m_end 256, level 1 builds
    // node 15 from entries 240 to 255. count then becomes 16, and level 2 builds node 0 from
    // level-1 nodes 0 to 15; count 1 then stops the loop.
    for (std::size_t level = 1; count % kFanOut == 0; ++level) {
        if (m_levels.size() < level) {
            // A level is created when its first node completes; its First starts at 0 even if
            // lower items were already dropped, which the placeholder below covers.
            m_levels.emplace_back();
        }
        const std::uint64_t node = count / kFanOut - 1;
        const std::uint64_t firstChild = node * kFanOut;
        // The first child still stored: entries from m_begin on, or nodes from the lower level's
        // First on.
        const std::uint64_t firstKept = level == 1 ? m_begin : m_levels[level - 2].First;
        RunSummary summary;
        // A node whose children are partly dropped is never read; it only keeps the
        // numbering of its level.
        if (firstChild >= firstKept) {
            for (std::uint64_t child = firstChild; child < firstChild + kFanOut; ++child) {
                const RunSummary part = level == 1 ? Leaf(child) : Node(level - 1, child);
                summary = child == firstChild ? part : JoinRuns(summary, part, m_width);
            }
        }
        StoreNode(level, summary);
        // The node just built becomes the count of complete units for the next level up.
        count = node + 1;
    }
}

void ReadingTrack::PopFront() {
    ++m_begin;
    // A chunk is released only when m_begin reaches a chunk boundary beyond the first kept chunk's
    // number, so the chunk holding m_begin is kept.
    if (m_begin % kChunkEntries == 0 && !m_chunks.empty() &&
        m_begin / kChunkEntries > m_firstChunk) {
        m_chunks.pop_front();
        ++m_firstChunk;
    }
    std::uint64_t span = 1;
    const std::size_t width = static_cast<std::size_t>(m_width);
    // A level-L node spans kFanOut^L entries and can be freed only when m_begin reaches its end, a
    // multiple of that span. Example: m_begin 32 frees level-1 node 1 (entries 16 to 31), then
    // stops at level 2, since 32 is no multiple of 256.
    for (Level& stored : m_levels) {
        span *= kFanOut;
        if (m_begin % span != 0) {
            break; // a node of a higher level cannot have become free either
        }
        // The loop can free several nodes at once when a level was created late and still holds
        // placeholders; a node not yet built is never freed.
        while (!stored.Masks.empty() && (stored.First + 1) * span <= m_begin) {
            stored.Masks.pop_front();
            stored.Bounds.erase(stored.Bounds.begin(),
                                stored.Bounds.begin() + static_cast<std::ptrdiff_t>(2 * width));
            ++stored.First;
        }
    }
}

template <typename Before>
std::uint64_t ReadingTrack::Gallop(std::uint64_t from, Before&& before) const {
    // The search never starts before m_begin, so the default from of 0 begins at the first kept
    // entry.
    std::uint64_t low = std::max(from, m_begin);
    std::uint64_t high = low;
    // Steps that double until they pass the answer, then halving between the last two.
    for (std::uint64_t step = 1; high < m_end && before(high); step *= 2) {
        low = high + 1;
        high = std::min(m_end, high + step);
    }
    while (low < high) {
        const std::uint64_t middle = low + (high - low) / 2;
        if (before(middle)) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

std::uint64_t ReadingTrack::FirstEndingAtOrAfter(std::int64_t time, std::uint64_t from) const {
    // Entry ends never decrease, so LastTime < time holds for a prefix of the indices only, as
    // Gallop requires.
    return Gallop(from, [&](std::uint64_t index) { return LastTime(index) < time; });
}

std::uint64_t ReadingTrack::FirstBeginningAtOrAfter(std::int64_t time, std::uint64_t from) const {
    // Beginnings rise with the index too; a reduced entry that begins before time but reaches past
    // it is passed over here, while FirstEndingAtOrAfter returns it.
    return Gallop(from, [&](std::uint64_t index) { return FirstTime(index) < time; });
}
