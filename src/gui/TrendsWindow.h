#pragma once

#include "platform/UtcClock.h"
#include "readings/TrendLine.h"
#include "readings/TrendSources.h"

#include <QPen>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QChart;
class QChartView;
class QDateTimeAxis;
class QGraphicsLineItem;
class QLabel;
class QPainter;
class TrendPlotItem;
class QValueAxis;
class TrendChartView;

// The readings of one unit, or of one module across the units that drive it, over time:
// temperatures, LED voltages, supply voltages and error codes (as markers), one chart each
// above a common time axis. The legend beside the charts switches each series on and off;
// the buttons above choose the last 10 min, 1 h, 24 h or everything kept. The mouse wheel
// zooms in and out around the pointer, dragging pans, and the line under the charts reads out
// the values at the pointer's time.
//
// Drawing costs the plot's width, not the readings: each series is the history's min/max per
// pixel column. While the window follows the present (after a range button, until a zoom or a
// pan), new readings move the range to the present and everything is drawn again; painting the
// window costs more than the columns, so redoing only the last ones saves nothing worth keeping.
class TrendsWindow : public QWidget {
    Q_OBJECT
public:
    enum class Span { TenMinutes, OneHour, Day, All };
    enum Pane { Temperatures, LedVoltages, SupplyVoltages, ErrorCodes, PaneCount };

    TrendsWindow(TrendView view, UtcClock clock, QWidget* parent = nullptr);
    ~TrendsWindow() override;

    // A new window over view on the history's clock, deleting itself when closed: added to
    // windows, shown and raised.
    static TrendsWindow* Open(TrendView view, std::shared_ptr<const ReadingHistory> clockOf,
                              std::vector<QPointer<TrendsWindow>>& windows, QWidget* parent);
    // The windows of the list still open.
    static std::vector<TrendsWindow*> StillOpen(const std::vector<QPointer<TrendsWindow>>& windows);

    // Whether the window draws from this history.
    bool Shows(const ReadingHistory& history) const;
    // The history changed: the new readings are drawn once the event loop turns.
    void ReadingsRecorded(const ReadingHistory& history);
    // The sources anew (the module view was rebuilt); everything is drawn again.
    void SetTrends(TrendView view);

    void ShowSpan(Span span);
    // Draws everything now: every series queried over the whole range.
    void Redraw();
    // Draws the readings that came since the last drawing now, moving the range to the present
    // while the window follows it.
    void DrawNewReadings();

    // What a test or a benchmark looks at.
    struct Series {
        QString Name;
        Pane In = Temperatures;
        Quantity Of = Quantity::ControllerTemperatureA;
        int Source = 0;
        QCheckBox* Toggle = nullptr;
        QPen Pen;
        bool Shown = true;
        // What is drawn, in UTC milliseconds and the quantity's unit: the lines, broken at
        // gaps; for the error code the markers instead.
        std::vector<TrendSegment> Lines;
        std::vector<TrendPoint> Markers;
        bool IsMarkers = false;
    };
    const std::vector<Series>& AllSeries() const { return m_series; }
    QAbstractButton* SpanButton(Span span) const;
    QChartView* Chart(Pane pane) const;
    std::int64_t From() const { return m_from; }
    std::int64_t To() const { return m_to; }
    bool FollowsPresent() const { return m_live; }
    // The read-out under the charts for the pointer at time.
    void ShowCursorAt(std::int64_t time);
    QString CursorText() const;
    // Replaces what a series draws, as a benchmark's baseline does.
    void SetLines(std::size_t series, std::vector<TrendSegment> lines);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class TrendChartView;
    friend class TrendPlotItem;
    // Draws the pane's series into its plot area.
    void PaintPane(QPainter& painter, Pane pane) const;
    void BuildPanes();
    void BuildSeries();
    void ClearSeries();
    int PlotWidth() const;
    double ColumnMs() const;
    void SetRange(std::int64_t from, std::int64_t to, bool live);
    void ApplyAxes();
    void LayOutPlots();
    // Queries every source over [from, to) in columns, draws each of its series from them, then
    // hands each series with its columns to look.
    template <typename Look>
    void DrawAll(std::int64_t from, std::int64_t to, int columns, Look look);
    void DrawSeries(Series& series, std::int64_t from, const std::vector<PlotColumn>& columns);
    // From the chart views: a wheel turn at time (zoom in for steps > 0), a drag by pixels.
    void ZoomAround(std::int64_t time, int steps);
    void PanBy(double pixels);
    void ScheduleDrawing();

    TrendView m_view;
    UtcClock m_clock;
    std::array<QChart*, PaneCount> m_charts{};
    std::array<TrendChartView*, PaneCount> m_chartViews{};
    std::array<QDateTimeAxis*, PaneCount> m_timeAxes{};
    std::array<QValueAxis*, PaneCount> m_valueAxes{};
    std::array<QGraphicsLineItem*, PaneCount> m_cursorLines{};
    std::array<TrendPlotItem*, PaneCount> m_plots{};
    std::array<QWidget*, PaneCount> m_legends{};
    std::array<QAbstractButton*, 4> m_spanButtons{};
    QLabel* m_cursorText = nullptr;
    std::vector<Series> m_series;
    Span m_span = Span::TenMinutes;
    std::int64_t m_from = 0;
    std::int64_t m_to = 0;
    std::int64_t m_cursor = -1;
    bool m_live = true;
    bool m_drawingScheduled = false;
    // The column length of the last drawing.
    double m_columnMs = 1;
    std::array<std::vector<PlotColumn>, kQuantityCount> m_plotted;
};
