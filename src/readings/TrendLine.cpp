/*
 * Turns a quantity's pixel columns into lines to draw and error markers, each column placed at its
 * middle time. The caller's segment list is reused across calls: its inner vectors are cleared and
 * refilled in order, which keeps their storage, and any left over from an earlier call are dropped
 * at the end.
 */
#include "readings/TrendLine.h"

#include <cmath>
#include <cstddef>

void BuildTrendSegments(const std::vector<PlotColumn>& columns, std::int64_t from, double columnMs,
                        std::vector<TrendSegment>& segments) {
    // used counts the segments filled in this call. open turns true at the first column with data,
    // and after that only BreakBefore starts a new segment, so columns without data between two
    // with data are bridged.
    std::size_t used = 0;
    bool open = false;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const PlotColumn& column = columns[i];
        if (!column.HasData) {
            continue;
        }
        if (!open || column.BreakBefore) {
            if (segments.size() <= used) {
                segments.emplace_back();
            }
            segments[used++].clear();
            open = true;
        }
        TrendSegment& segment = segments[used - 1];
        // Example: from 1000 with columnMs 20 puts column 3 at 1070.
        const double time = static_cast<double>(from) + (static_cast<double>(i) + 0.5) * columnMs;
        const double low = column.Min;
        const double high = column.Max;
        if (low == high) {
            segment.push_back({time, low});
            continue;
        }
        // Coming from above, the line goes down to the minimum first.
        const bool fromAbove = !segment.empty() && std::abs(segment.back().Value - high) <
                                                       std::abs(segment.back().Value - low);
        segment.push_back({time, fromAbove ? high : low});
        segment.push_back({time, fromAbove ? low : high});
    }
    segments.resize(used);
}

void BuildErrorMarkers(const std::vector<PlotColumn>& columns, std::int64_t from, double columnMs,
                       std::vector<TrendPoint>& markers) {
    markers.clear();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const PlotColumn& column = columns[i];
        // The code of greater magnitude wins, with Max on a tie: Min -5 and Max 3 mark -5.
        if (column.HasData && (column.Max != 0 || column.Min != 0)) {
            const double code =
                std::abs(column.Max) >= std::abs(column.Min) ? column.Max : column.Min;
            markers.push_back(
                {static_cast<double>(from) + (static_cast<double>(i) + 0.5) * columnMs, code});
        }
    }
}
