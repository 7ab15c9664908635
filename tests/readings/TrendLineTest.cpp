/*
 * Tests how BuildTrendSegments turns plot columns, each with a min, a max, a has-data flag and a
 * break flag, into line segments, and how BuildErrorMarkers picks markers from columns. Column and
 * Empty build the inputs, and ValuesOf flattens segments to their values so a whole drawing
 * compares with one EXPECT_EQ.
 */
#include "readings/TrendLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

PlotColumn Column(float min, float max, bool breakBefore = false) {
    PlotColumn column;
    column.Min = min;
    column.Max = max;
    column.HasData = true;
    column.BreakBefore = breakBefore;
    return column;
}

PlotColumn Empty() {
    return PlotColumn{};
}

using Values = std::vector<std::vector<double>>;

// Keeps one inner vector per segment, so where the line breaks shows in the result.
Values ValuesOf(const std::vector<TrendSegment>& segments) {
    Values values;
    for (const TrendSegment& segment : segments) {
        auto& line = values.emplace_back();
        for (const TrendPoint& point : segment) {
            line.push_back(point.Value);
        }
    }
    return values;
}

} // namespace

TEST(TrendLine, ColumnsBecomeLinesThatBreakOnlyWhereTheHistorySays) {
    struct Row {
        const char* name;
        std::vector<PlotColumn> columns;
        Values expected;
    };
    const std::vector<Row> rows = {
        {"one value a column", {Column(1, 1), Column(2, 2), Column(3, 3)}, {{1, 2, 3}}},
        {"empty columns do not break the line", {Column(1, 1), Empty(), Column(3, 3)}, {{1, 3}}},
        {"a break starts a new line",
         {Column(1, 1), Column(2, 2, true), Column(3, 3)},
         {{1}, {2, 3}}},
        {"a break after empty columns",
         {Column(1, 1), Empty(), Empty(), Column(5, 5, true)},
         {{1}, {5}}},
        {"a band is drawn from the end nearer the line before",
         {Column(10, 10), Column(2, 9), Column(0, 1), Column(3, 8)},
         {{10, 9, 2, 1, 0, 3, 8}}},
        {"the first band starts at its minimum", {Column(2, 9)}, {{2, 9}}},
        {"nothing to draw", {Empty(), Empty()}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The output starts with five stale segments. The expectations show they are replaced, not
        // appended to.
        std::vector<TrendSegment> segments(5); // left from an earlier drawing
        BuildTrendSegments(row.columns, 1000, 10.0, segments);
        EXPECT_EQ(ValuesOf(segments), row.expected);
    }
}

TEST(TrendLine, PointsStandAtTheirColumnsMiddleAndMarkersOnlyWhereACodeWasNotZero) {
    std::vector<TrendSegment> segments;
    // With columns starting at 1000 and 10 wide, column 1 sits at 1000 + 10 + 5 = 1015 and column
    // 2 at 1025. The empty column 0 gives no point.
    BuildTrendSegments({Empty(), Column(4, 4), Column(5, 5)}, 1000, 10.0, segments);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0][0].Time, 1015);
    EXPECT_EQ(segments[0][1].Time, 1025);

    // The stale marker is dropped. Column 0, whose values are zero, and the empty column give no
    // marker, while columns 1 and 3 give markers at 150 and 350 valued 7 and 3.
    std::vector<TrendPoint> markers = {{1, 1}};
    BuildErrorMarkers({Column(0, 0), Column(0, 7), Empty(), Column(3, 3)}, 0, 100.0, markers);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].Time, 150);
    EXPECT_EQ(markers[0].Value, 7);
    EXPECT_EQ(markers[1].Time, 350);
    EXPECT_EQ(markers[1].Value, 3);
}
