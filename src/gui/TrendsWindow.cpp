/*
 * Draws time charts of unit readings in four stacked panes: temperatures, LED voltages, supply
 * voltages and error codes. In each pane a QChart draws the axes and grid, and a TrendPlotItem
 * paints the series from the window's data. BuildSeries makes one Series and one legend checkbox
 * per quantity of each source in the TrendView. Redraw asks each source's history for one column
 * per plot pixel over m_from..m_to, turns the columns into line segments or error markers, fits
 * each pane's value axis and repaints. The span buttons, the wheel and dragging set the range;
 * while live, the range follows the clock whenever ReadingsRecorded reports a shown history.
 */
#include "gui/TrendsWindow.h"

#include "gui/Icons.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QGraphicsItem>
#include <QGraphicsLineItem>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Times are in milliseconds, as QDateTime::fromMSecsSinceEpoch reads them. kSpans is indexed by
// Span for the first three buttons (10 min, 1 h, 24 h); "All" has no entry and is worked out from
// the histories.
constexpr std::int64_t kMinute = 60 * 1000;
constexpr std::int64_t kSpans[] = {10 * kMinute, 60 * kMinute, 24 * 60 * kMinute};
// The shortest range a zoom goes down to, and the longest it goes up to.
constexpr std::int64_t kShortestRange = 30 * 1000;
constexpr std::int64_t kLongestRange = 8 * 24 * 60 * kMinute;

// Both tables are indexed by number: pane p in the constructor, channel c in BuildSeries.
const char* const kPaneTitles[] = {"Temperature / °C", "LED voltage / mV", "Supply voltage / mV",
                                   "Error code"};
const char* const kChannelNames[] = {"A", "B", "C", "D"};

// Four colours cycle by channel, and odd-numbered sources get a darker shade, so that the same
// channel of two sources can be told apart. For example, channel 2 of source 1 is green made
// darker(160). A third source repeats the first one's colours.
QColor ChannelColour(int channel, int source) {
    static const QColor kColours[] = {QColor(31, 119, 180), QColor(255, 127, 14),
                                      QColor(44, 160, 44), QColor(214, 39, 40)};
    const QColor colour = kColours[channel % 4];
    return source % 2 == 0 ? colour : colour.darker(160);
}

// The legend checkbox icon is a 22×12 transparent pixmap with a 3-pixel-wide line in the series'
// colour.
QIcon Swatch(const QPen& pen) {
    QPixmap picture(22, 12);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    QPen line = pen;
    line.setWidth(3);
    painter.setPen(line);
    painter.drawLine(1, 6, 21, 6);
    return QIcon(picture);
}

// Error codes have no unit, so ShowCursorAt adds no space after their value.
const char* UnitOf(TrendsWindow::Pane pane) {
    switch (pane) {
    case TrendsWindow::Temperatures:
        return "°C";
    case TrendsWindow::LedVoltages:
    case TrendsWindow::SupplyVoltages:
        return "mV";
    default:
        return "";
    }
}

// Whole values show no decimals and others show one: 21.0 gives "21" and 21.34 gives "21.3".
QString NumberText(float value) {
    return QString::number(static_cast<double>(value), 'f', value == std::floor(value) ? 0 : 1);
}

} // namespace

// The lines and markers of one pane, drawn over the chart's plot area. The chart draws the
// axes and the grid; its own series would build a stroked outline of every line for the
// mouse on each change, which costs far more than the drawing.
class TrendPlotItem : public QGraphicsItem {
public:
    // The item is a child of its pane's chart, so the chart's scene draws it; the constructor puts
    // it at z 50, above the grid.
    TrendPlotItem(const TrendsWindow& owner, TrendsWindow::Pane pane, QGraphicsItem* parent)
        : QGraphicsItem(parent), m_owner(owner), m_pane(pane) {}
    // prepareGeometryChange must come before the area changes, so the scene repaints the old
    // bounds and indexes the new ones; an unchanged area costs nothing.
    void SetArea(const QRectF& area) {
        if (area != m_area) {
            prepareGeometryChange();
            m_area = area;
        }
    }
    // The 6-pixel margin covers the markers of radius 4 and the clip of PaintPane, which reach
    // past the plot area.
    QRectF boundingRect() const override { return m_area.adjusted(-6, -6, 6, 6); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        m_owner.PaintPane(*painter, m_pane);
    }

private:
    const TrendsWindow& m_owner;
    TrendsWindow::Pane m_pane;
    QRectF m_area;
};

// One pane's chart: the wheel zooms, a drag pans, the pointer moves the read-out.
class TrendChartView : public QChartView {
public:
    TrendChartView(QChart* chart, TrendsWindow& owner, QWidget* parent)
        : QChartView(chart, parent), m_owner(owner) {
        setMouseTracking(true);
        setRenderHint(QPainter::Antialiasing, false);
        setMinimumHeight(70);
    }

protected:
    // Maps the pointer's x linearly across the plot area. With the plot area at left 100 and width
    // 800 and a 10-minute range, x 500 gives share 0.5 and the time m_from + 5 min. With no plot
    // width, it gives m_from.
    std::int64_t TimeAt(const QPointF& position) const {
        const QRectF area = chart()->plotArea();
        if (area.width() <= 0) {
            return m_owner.m_from;
        }
        const double share = (position.x() - area.left()) / area.width();
        return m_owner.m_from + static_cast<std::int64_t>(
                                    share * static_cast<double>(m_owner.m_to - m_owner.m_from));
    }
    void wheelEvent(QWheelEvent* event) override {
        // One wheel notch is 120; smaller deltas round to 0 and are dropped. A positive delta
        // gives positive steps, which zoom in in ZoomAround.
        const int steps = event->angleDelta().y() / 120;
        if (steps != 0) {
            m_owner.ZoomAround(TimeAt(event->position()), steps);
        }
        event->accept();
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            m_dragFrom = event->position().x();
            m_dragging = true;
        }
        event->accept();
    }
    // While dragging, pans by the pixels moved since the last event; with mouse tracking on, the
    // read-out follows the pointer even without a button down.
    void mouseMoveEvent(QMouseEvent* event) override {
        if (m_dragging) {
            const double x = event->position().x();
            m_owner.PanBy(x - m_dragFrom);
            m_dragFrom = x;
        }
        m_owner.ShowCursorAt(TimeAt(event->position()));
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        m_dragging = false;
        event->accept();
    }
    // The plot areas depend on the chart sizes, so a resize lays them out again.
    void resizeEvent(QResizeEvent* event) override {
        QChartView::resizeEvent(event);
        m_owner.LayOutPlots();
    }

private:
    TrendsWindow& m_owner;
    double m_dragFrom = 0;
    bool m_dragging = false;
};

// The window deletes itself on close, and the list holds QPointers, so closed windows turn null
// and StillOpen skips them. The clock lambda shares ownership of the history whose ClockNow it
// reads.
TrendsWindow* TrendsWindow::Open(TrendView view, std::shared_ptr<const ReadingHistory> clockOf,
                                 std::vector<QPointer<TrendsWindow>>& windows, QWidget* parent) {
    auto* trends = new TrendsWindow(
        std::move(view), [clockOf = std::move(clockOf)] { return clockOf->ClockNow(); }, parent);
    trends->setAttribute(Qt::WA_DeleteOnClose);
    windows.emplace_back(trends);
    trends->show();
    trends->raise();
    return trends;
}

std::vector<TrendsWindow*>
TrendsWindow::StillOpen(const std::vector<QPointer<TrendsWindow>>& windows) {
    std::vector<TrendsWindow*> open;
    for (const QPointer<TrendsWindow>& trends : windows) {
        if (trends != nullptr) {
            open.push_back(trends);
        }
    }
    return open;
}

// Delete-on-close is off here and only Open turns it on, so a window made directly is not deleted
// when it is closed.
TrendsWindow::TrendsWindow(TrendView view, UtcClock clock, QWidget* parent)
    : QWidget(parent, Qt::Window), m_view(std::move(view)), m_clock(std::move(clock)) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QString::fromStdString(m_view.Title));
    setWindowIcon(ProgramIcon());
    resize(1100, 720);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* spans = new QHBoxLayout;
    auto* group = new QButtonGroup(this);
    const char* const spanTexts[] = {"Last 10 min", "Last 1 h", "Last 24 h", "All"};
    // Button ids follow the Span order: 0 to 2 match kSpans, and 3 is All. The group is exclusive,
    // so checking one button unchecks the others.
    for (int i = 0; i < 4; ++i) {
        auto* button = new QToolButton(this);
        button->setText(QString::fromUtf8(spanTexts[i]));
        button->setCheckable(true);
        group->addButton(button, i);
        spans->addWidget(button);
        m_spanButtons[static_cast<std::size_t>(i)] = button;
        connect(button, &QToolButton::clicked, this, [this, i] { ShowSpan(static_cast<Span>(i)); });
    }
    // The first view is the last 10 minutes, matching the SetRange call at the end of the
    // constructor.
    m_spanButtons[0]->setChecked(true);
    spans->addStretch(1);
    layout->addLayout(spans);

    auto* body = new QHBoxLayout;
    auto* charts = new QVBoxLayout;
    charts->setSpacing(0);
    auto* legend = new QScrollArea(this);
    legend->setWidgetResizable(true);
    legend->setFrameShape(QFrame::NoFrame);
    legend->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* legendContent = new QWidget(legend);
    auto* legendLayout = new QVBoxLayout(legendContent);
    legendLayout->setContentsMargins(0, 0, 0, 0);
    for (int p = 0; p < PaneCount; ++p) {
        auto* chart = new QChart;
        chart->legend()->hide();
        chart->setMargins(QMargins(0, 0, 0, 0));
        chart->setBackgroundRoundness(0);
        auto* timeAxis = new QDateTimeAxis(chart);
        auto* valueAxis = new QValueAxis(chart);
        valueAxis->setLabelFormat("%.0f");
        // Only the bottom pane labels its time axis; every pane shows the same range, and
        // LayOutPlots gives them the same left and right edges.
        timeAxis->setLabelsVisible(p == ErrorCodes);
        chart->addAxis(timeAxis, Qt::AlignBottom);
        chart->addAxis(valueAxis, Qt::AlignLeft);
        auto* chartView = new TrendChartView(chart, *this, this);
        // Stretch factors of 4, 3, 3 and 2 give temperatures the most height and error codes the
        // least.
        charts->addWidget(chartView, p == ErrorCodes ? 2 : (p == Temperatures ? 4 : 3));
        m_charts[static_cast<std::size_t>(p)] = chart;
        m_chartViews[static_cast<std::size_t>(p)] = chartView;
        m_timeAxes[static_cast<std::size_t>(p)] = timeAxis;
        m_valueAxes[static_cast<std::size_t>(p)] = valueAxis;
        auto* plot = new TrendPlotItem(*this, static_cast<Pane>(p), chart);
        plot->setZValue(50);
        m_plots[static_cast<std::size_t>(p)] = plot;
        auto* line = new QGraphicsLineItem(chart);
        line->setPen(QPen(QColor(90, 90, 90), 1, Qt::DotLine));
        // The cursor line at z 100 stands above the plot item at z 50.
        line->setZValue(100);
        line->hide();
        m_cursorLines[static_cast<std::size_t>(p)] = line;

        auto* box = new QGroupBox(QString::fromUtf8(kPaneTitles[p]), legendContent);
        // The box gets its layout now; BuildSeries adds the series checkboxes to it.
        new QVBoxLayout(box);
        box->layout()->setContentsMargins(6, 2, 6, 2);
        box->layout()->setSpacing(0);
        legendLayout->addWidget(box);
        m_legends[static_cast<std::size_t>(p)] = box;
    }
    legendLayout->addStretch(1);
    legend->setWidget(legendContent);
    legend->setFixedWidth(190);
    body->addLayout(charts, 1);
    body->addWidget(legend);
    layout->addLayout(body, 1);

    m_cursorText = new QLabel(this);
    m_cursorText->setTextFormat(Qt::PlainText);
    m_cursorText->setWordWrap(true);
    // Room is kept for three lines of read-out, so the charts keep their height as the text wraps.
    m_cursorText->setMinimumHeight(m_cursorText->fontMetrics().lineSpacing() * 3 + 4);
    m_cursorText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_cursorText->setText(QStringLiteral("Point at a chart to read the values at a time."));
    layout->addWidget(m_cursorText);

    // BuildSeries needs the legend boxes made above; SetRange then draws the first view.
    BuildSeries();
    const std::int64_t now = m_clock();
    SetRange(now - kSpans[0], now, true);
}

TrendsWindow::~TrendsWindow() = default;

// Matches by the identity of the history object, not by its content.
bool TrendsWindow::Shows(const ReadingHistory& history) const {
    return std::any_of(m_view.Sources.begin(), m_view.Sources.end(),
                       [&](const TrendSource& s) { return s.History.get() == &history; });
}

// The series are rebuilt from scratch, and the new toggles start checked.
void TrendsWindow::SetTrends(TrendView view) {
    m_view = std::move(view);
    setWindowTitle(QString::fromStdString(m_view.Title));
    ClearSeries();
    BuildSeries();
    Redraw();
}

// Deleting a checkbox also takes it out of its legend layout.
void TrendsWindow::ClearSeries() {
    for (Series& series : m_series) {
        delete series.Toggle;
    }
    m_series.clear();
}

// Source labels prefix the series names only when there is more than one source. Each enabled
// channel gives three series (controller and Tessel temperature, LED voltage), and each source
// adds input, analog and error series: one source with all four channels makes 15.
void TrendsWindow::BuildSeries() {
    const bool named = m_view.Sources.size() > 1;
    for (std::size_t s = 0; s < m_view.Sources.size(); ++s) {
        const TrendSource& source = m_view.Sources[s];
        const QString prefix =
            named ? QString::fromStdString(source.Label) + QStringLiteral(" ") : QString();
        auto add = [&](Pane pane, Quantity quantity, const QString& name, const QPen& pen) {
            Series series;
            series.Name = prefix + name;
            series.In = pane;
            series.Of = quantity;
            series.Source = static_cast<int>(s);
            series.Pen = pen;
            series.Pen.setCosmetic(true);
            series.IsMarkers = pane == ErrorCodes;
            series.Toggle = new QCheckBox(series.Name, m_legends[static_cast<std::size_t>(pane)]);
            series.Toggle->setChecked(true);
            series.Toggle->setIcon(Swatch(pen));
            m_legends[static_cast<std::size_t>(pane)]->layout()->addWidget(series.Toggle);
            // The toggle keeps this index into m_series, which stays valid because series are only
            // appended until ClearSeries removes them together with their toggles.
            const std::size_t index = m_series.size();
            connect(series.Toggle, &QCheckBox::toggled, this, [this, index](bool on) {
                m_series[index].Shown = on;
                Redraw();
            });
            m_series.push_back(series);
        };
        for (int c = 0; c < 4; ++c) {
            if (!source.Channels[static_cast<std::size_t>(c)]) {
                continue;
            }
            const QColor colour = ChannelColour(c, static_cast<int>(s));
            const QString channel = QString::fromUtf8(kChannelNames[c]);
            // The channel's quantity is found by adding c to the A entry, which assumes the four
            // channels' Quantity values are consecutive.
            add(Temperatures,
                static_cast<Quantity>(static_cast<int>(Quantity::ControllerTemperatureA) + c),
                channel + QStringLiteral(" controller"), QPen(colour, 1));
            add(Temperatures,
                static_cast<Quantity>(static_cast<int>(Quantity::TesselTemperatureA) + c),
                channel + QStringLiteral(" Tessel"), QPen(colour.lighter(140), 1));
            add(LedVoltages, static_cast<Quantity>(static_cast<int>(Quantity::LedVoltageA) + c),
                channel + QStringLiteral(" LED"), QPen(colour, 1));
        }
        add(SupplyVoltages, Quantity::InputVoltage, QStringLiteral("input"),
            QPen(s % 2 == 0 ? QColor(70, 70, 70) : QColor(140, 90, 40), 1));
        add(SupplyVoltages, Quantity::AnalogVoltage, QStringLiteral("analog"),
            QPen(s % 2 == 0 ? QColor(148, 103, 189) : QColor(100, 60, 140), 1));
        add(ErrorCodes, Quantity::ErrorCode, QStringLiteral("error"),
            QPen(s % 2 == 0 ? QColor(214, 39, 40) : QColor(150, 20, 20), 1));
    }
}

QAbstractButton* TrendsWindow::SpanButton(Span span) const {
    return m_spanButtons[static_cast<std::size_t>(span)];
}

QChartView* TrendsWindow::Chart(Pane pane) const {
    return m_chartViews[static_cast<std::size_t>(pane)];
}

// For All, the range starts at the earliest first reading of any source, but at least one minute
// before now; with no readings it is the last minute.
void TrendsWindow::ShowSpan(Span span) {
    m_span = span;
    m_spanButtons[static_cast<std::size_t>(span)]->setChecked(true);
    const std::int64_t now = m_clock();
    std::int64_t from = now - kMinute;
    if (span == Span::All) {
        for (const TrendSource& source : m_view.Sources) {
            if (const auto first = source.History->FirstTime()) {
                from = std::min(from, *first);
            }
        }
    } else {
        from = now - kSpans[static_cast<std::size_t>(span)];
    }
    SetRange(from, now, true);
}

// to is kept at least 1 ms after from, so the divisions by m_to - m_from elsewhere never see zero.
// live lets DrawNewReadings move the range with the clock; the span buttons set it, and zoom and
// pan clear it.
void TrendsWindow::SetRange(std::int64_t from, std::int64_t to, bool live) {
    m_from = from;
    m_to = std::max(to, from + 1);
    m_live = live;
    Redraw();
}

// Gives one column per pixel of the first pane's plot width; LayOutPlots gives every pane that
// width. The clamp gives at least one column before the chart is laid out.
int TrendsWindow::PlotWidth() const {
    const int width = static_cast<int>(m_charts[0]->plotArea().width());
    return std::clamp(width, 1, 8192);
}

// For example, 10 minutes over 800 pixels gives 750 ms per pixel; PanBy turns drag pixels into
// time with this.
double TrendsWindow::ColumnMs() const {
    return static_cast<double>(m_to - m_from) / PlotWidth();
}

void TrendsWindow::LayOutPlots() {
    // All plots get the same left and right edge, so that one time stands above another.
    const QFontMetrics metrics(font());
    // The left margin fits value labels as wide as "-000000", and the right margin is 30. The
    // error pane leaves a label's height plus 12 below for its time labels; the other panes leave
    // 6.
    const double left = metrics.horizontalAdvance(QStringLiteral("-000000")) + 14;
    const double labels = metrics.height() + 12;
    bool changed = false;
    for (int p = 0; p < PaneCount; ++p) {
        QChart* chart = m_charts[static_cast<std::size_t>(p)];
        const QSizeF size = chart->size();
        const double bottom = p == ErrorCodes ? labels : 6;
        const QRectF area(left, 6, std::max(1.0, size.width() - left - 30),
                          std::max(1.0, size.height() - 6 - bottom));
        if (chart->plotArea() != area) {
            chart->setPlotArea(area);
            changed = true;
        }
        m_plots[static_cast<std::size_t>(p)]->SetArea(area);
    }
    // The redraw is queued to run after the current resize or show event.
    if (changed) {
        // A new width is a new grid of columns.
        QTimer::singleShot(0, this, [this] { Redraw(); });
    }
}

void TrendsWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOutPlots();
}

void TrendsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    LayOutPlots();
}

void TrendsWindow::ApplyAxes() {
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(m_from);
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(m_to);
    const std::int64_t range = m_to - m_from;
    // Ranges up to 2 h show seconds, up to 36 h show minutes, and longer ones add the day and
    // month. With one tick per 110 pixels, kept within 2 to 12, 800 pixels give 7 ticks.
    const QString format = range <= 2 * 60 * kMinute    ? QStringLiteral("HH:mm:ss")
                           : range <= 36 * 60 * kMinute ? QStringLiteral("HH:mm")
                                                        : QStringLiteral("dd.MM. HH:mm");
    for (int p = 0; p < PaneCount; ++p) {
        QDateTimeAxis* axis = m_timeAxes[static_cast<std::size_t>(p)];
        axis->setFormat(format);
        axis->setTickCount(std::clamp(PlotWidth() / 110, 2, 12));
        axis->setRange(from, to);
    }
}

// m_plotted is filled once per source with all quantities, so each of that source's series is
// built and passed to look before the next source overwrites it.
template <typename Look>
void TrendsWindow::DrawAll(std::int64_t from, std::int64_t to, int columns, Look look) {
    for (std::size_t s = 0; s < m_view.Sources.size(); ++s) {
        m_view.Sources[s].History->PlotAll(from, to, columns, m_plotted);
        for (Series& series : m_series) {
            if (series.Source == static_cast<int>(s)) {
                const std::vector<PlotColumn>& plotted =
                    m_plotted[static_cast<std::size_t>(series.Of)];
                DrawSeries(series, from, plotted);
                look(series, plotted);
            }
        }
    }
}

void TrendsWindow::Redraw() {
    const int columns = PlotWidth();
    // The plot includes its right edge, where the reading of the present stands.
    const std::int64_t to = m_to + 1;
    // For example, a 600000 ms range plus the 1 ms edge over 800 columns gives about 750 ms per
    // column.
    m_columnMs = static_cast<double>(to - m_from) / columns;
    std::array<double, PaneCount> low;
    std::array<double, PaneCount> high;
    low.fill(std::numeric_limits<double>::infinity());
    high.fill(-std::numeric_limits<double>::infinity());
    // Bounds come only from shown series in columns with data, so hiding a series refits its
    // pane's axis.
    DrawAll(m_from, to, columns, [&](const Series& series, const std::vector<PlotColumn>& plotted) {
        for (const PlotColumn& column : plotted) {
            if (column.HasData && series.Shown) {
                low[series.In] = std::min(low[series.In], static_cast<double>(column.Min));
                high[series.In] = std::max(high[series.In], static_cast<double>(column.Max));
            }
        }
    });
    for (int p = 0; p < PaneCount; ++p) {
        QValueAxis* axis = m_valueAxes[static_cast<std::size_t>(p)];
        double a = low[static_cast<std::size_t>(p)];
        double b = high[static_cast<std::size_t>(p)];
        // With no data, low stays infinite and high minus infinite, so a > b, and the axis falls
        // back to 0..1.
        if (!(a <= b)) {
            a = 0;
            b = 1;
        }
        if (p == ErrorCodes) {
            // Code 0, the usual one, draws its line half a step above the axis, not on it.
            a = -0.5;
            b = std::max(1.0, b) + 1;
        } else {
            // A flat line stands in the middle of a band a little wider than itself.
            const double pad = std::max({1.0, (b - a) * 0.08, std::abs(b) * 0.01});
            a -= pad;
            b += pad;
        }
        // One tick per 28 pixels of height, kept within 2 to 8.
        const int ticks = std::clamp(
            static_cast<int>(m_charts[static_cast<std::size_t>(p)]->plotArea().height() / 28), 2,
            8);
        axis->setRange(a, b);
        if (p == ErrorCodes) {
            // Whole codes only, counted from 0.
            axis->setTickType(QValueAxis::TicksDynamic);
            axis->setTickAnchor(0);
            // For example, a highest code of 3 gives b = 4, and with 5 ticks the interval is
            // max(1, ceil(0.8)) = 1.
            axis->setTickInterval(std::max(1.0, std::ceil(b / ticks)));
        } else {
            axis->setTickCount(ticks);
            axis->applyNiceNumbers();
        }
    }
    ApplyAxes();
    for (TrendPlotItem* plot : m_plots) {
        plot->update();
    }
    // A cursor that was placed is read again, so the read-out shows the new data.
    if (m_cursor >= 0) {
        ShowCursorAt(m_cursor);
    }
}

void TrendsWindow::DrawSeries(Series& series, std::int64_t from,
                              const std::vector<PlotColumn>& columns) {
    if (series.IsMarkers) {
        BuildErrorMarkers(columns, from, m_columnMs, series.Markers);
        return;
    }
    BuildTrendSegments(columns, from, m_columnMs, series.Lines);
}

// Replaces one series' lines and repaints every pane; at() throws on an index past the end.
void TrendsWindow::SetLines(std::size_t series, std::vector<TrendSegment> lines) {
    m_series.at(series).Lines = std::move(lines);
    for (TrendPlotItem* plot : m_plots) {
        plot->update();
    }
}

void TrendsWindow::PaintPane(QPainter& painter, Pane pane) const {
    const QChart* chart = m_charts[static_cast<std::size_t>(pane)];
    const QValueAxis* axis = m_valueAxes[static_cast<std::size_t>(pane)];
    const QRectF area = chart->plotArea();
    if (area.width() <= 0 || area.height() <= 0 || m_to <= m_from || axis->max() <= axis->min()) {
        return;
    }
    // Maps time and value straight to plot coordinates. With left 100, width 800 and a 600000 ms
    // range, m_from maps to x 100 and m_to to x 900; the axis minimum maps to the area's bottom
    // edge.
    const double xScale = area.width() / static_cast<double>(m_to - m_from);
    const double yScale = area.height() / (axis->max() - axis->min());
    const double left = area.left() - static_cast<double>(m_from) * xScale;
    const double bottom = area.bottom() + axis->min() * yScale;
    auto at = [&](const TrendPoint& point) {
        return QPointF(left + point.Time * xScale, bottom - point.Value * yScale);
    };
    painter.save();
    // The clip reaches a little past the plot, so lines on its edges and markers near the top or
    // bottom are not cut off.
    painter.setClipRect(area.adjusted(-1, -5, 1, 5));
    painter.setRenderHint(QPainter::Antialiasing, false);
    // One polygon is reused for every segment.
    QPolygonF polygon;
    for (const Series& series : m_series) {
        if (series.In != pane || !series.Shown) {
            continue;
        }
        if (series.IsMarkers) {
            painter.setPen(QPen(series.Pen.color().darker(140), 1));
            painter.setBrush(series.Pen.color());
            for (const TrendPoint& point : series.Markers) {
                painter.drawEllipse(at(point), 4.0, 4.0);
            }
            continue;
        }
        painter.setPen(series.Pen);
        for (const TrendSegment& segment : series.Lines) {
            // A single reading has no line to draw, so it is drawn as a point.
            if (segment.size() == 1) {
                painter.drawPoint(at(segment.front()));
                continue;
            }
            polygon.resize(static_cast<qsizetype>(segment.size()));
            for (std::size_t i = 0; i < segment.size(); ++i) {
                polygon[static_cast<qsizetype>(i)] = at(segment[i]);
            }
            painter.drawPolyline(polygon);
        }
    }
    painter.restore();
}

void TrendsWindow::ReadingsRecorded(const ReadingHistory& history) {
    if (Shows(history)) {
        ScheduleDrawing();
    }
}

// Any number of reports before the event loop runs again lead to a single DrawNewReadings.
void TrendsWindow::ScheduleDrawing() {
    if (m_drawingScheduled) {
        return;
    }
    m_drawingScheduled = true;
    QTimer::singleShot(0, this, [this] { DrawNewReadings(); });
}

// While live, the range keeps its width and its end moves to the clock, never backwards; a
// 10-minute view thus slides along with new readings.
void TrendsWindow::DrawNewReadings() {
    m_drawingScheduled = false;
    if (m_live) {
        const std::int64_t span = m_to - m_from;
        m_to = std::max(m_to, m_clock());
        m_from = m_to - span;
    }
    Redraw();
}

// Each step scales the range by 0.8 (zoom in) or 1.25 (zoom out), kept within 30 s and 8 days. The
// time under the pointer keeps its share of the range: for 10 minutes with the pointer at 0.25,
// one step in gives 8 minutes from 2 minutes before the pointer. Zooming stops live following.
void TrendsWindow::ZoomAround(std::int64_t time, int steps) {
    const double factor = std::pow(0.8, steps);
    const double range =
        std::clamp(static_cast<double>(m_to - m_from) * factor, static_cast<double>(kShortestRange),
                   static_cast<double>(kLongestRange));
    const double share =
        m_to > m_from ? static_cast<double>(time - m_from) / static_cast<double>(m_to - m_from)
                      : 0.5;
    const std::int64_t from = time - static_cast<std::int64_t>(share * range);
    SetRange(from, from + static_cast<std::int64_t>(range), false);
}

// Dragging right, with positive pixels, moves the range to earlier times. The shift is truncated
// to whole milliseconds, and a zero shift changes nothing.
void TrendsWindow::PanBy(double pixels) {
    const std::int64_t shift = static_cast<std::int64_t>(pixels * ColumnMs());
    if (shift != 0) {
        SetRange(m_from - shift, m_to - shift, false);
    }
}

// The read-out gives each shown series' value at the time, as a range when min and max differ, for
// example "A LED 3120..3160 mV". Series with no value or a non-finite one are left out, and "no
// readings" stands when none remain. The dotted line is hidden in every pane when the time lies
// outside the range.
void TrendsWindow::ShowCursorAt(std::int64_t time) {
    m_cursor = time;
    QStringList parts;
    parts << QDateTime::fromMSecsSinceEpoch(time).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    for (const Series& series : m_series) {
        if (!series.Shown) {
            continue;
        }
        const auto value = m_view.Sources[static_cast<std::size_t>(series.Source)].History->ValueAt(
            series.Of, time);
        if (!value || !std::isfinite(value->Max)) {
            continue;
        }
        QString text = NumberText(value->Min);
        if (value->Min != value->Max) {
            text += QStringLiteral("..") + NumberText(value->Max);
        }
        const char* unit = UnitOf(series.In);
        parts << series.Name + QStringLiteral(" ") + text +
                     (unit[0] != 0 ? QStringLiteral(" ") + QString::fromUtf8(unit) : QString());
    }
    if (parts.size() == 1) {
        parts << QStringLiteral("no readings");
    }
    m_cursorText->setText(parts.join(QStringLiteral("  ·  ")));
    for (int p = 0; p < PaneCount; ++p) {
        QChart* chart = m_charts[static_cast<std::size_t>(p)];
        QGraphicsLineItem* line = m_cursorLines[static_cast<std::size_t>(p)];
        const QRectF area = chart->plotArea();
        if (time < m_from || time > m_to || area.width() <= 0) {
            line->hide();
            continue;
        }
        const double x = area.left() + area.width() * static_cast<double>(time - m_from) /
                                           static_cast<double>(m_to - m_from);
        line->setLine(x, area.top(), x, area.bottom());
        line->show();
    }
}

QString TrendsWindow::CursorText() const {
    return m_cursorText->text();
}
