#pragma once

#include "readings/ReadingHistory.h"

#include <cstdint>
#include <vector>

// A quantity's plot as lines to draw: the history's pixel columns (ReadingHistory::Plot)
// turned into points, broken where the readings are. Each column with readings gives its
// minimum and maximum at the column's middle time (one point where they are equal), in the
// order that joins the previous column's last value best, so that a line through many
// samples a column draws the band they span.
struct TrendPoint {
    double Time = 0; // UTC milliseconds
    double Value = 0;
};
using TrendSegment = std::vector<TrendPoint>;

// The segments of the columns over [from, from + columns.size() * columnMs); no segment
// crosses a column whose BreakBefore is set.
void BuildTrendSegments(const std::vector<PlotColumn>& columns, std::int64_t from, double columnMs,
                        std::vector<TrendSegment>& segments);

// Where the error code was not 0: one marker a column, at its middle time with the highest
// code of the column.
void BuildErrorMarkers(const std::vector<PlotColumn>& columns, std::int64_t from, double columnMs,
                       std::vector<TrendPoint>& markers);
