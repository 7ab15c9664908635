// The readings' windows: a trends redraw over 24 h of one unit's readings at 3 s on a plot
// 1500 pixels wide, against drawing every sample; and an overview refresh of 20 units.
#include "../BenchServices.h"
#include "../BenchUtil.h"
#include "gui/OverviewWindow.h"
#include "gui/TrendsWindow.h"
#include "readings/TrendSources.h"
#include "system/CTabDlg.h"
#include "unit/CLumatrelDlg.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTableView>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr std::int64_t kStart = 1765000000000; // 2025-12-06
constexpr std::int64_t kPeriod = 3000;
constexpr int kDayTicks = 24 * 3600 * 1000 / kPeriod;
constexpr int kPlotWidth = 1500;

// A day of monitoring ticks with readings that wander, so that every column has a band.
void FillDay(ReadingHistory& history, std::int64_t& now) {
    for (int tick = 0; tick < kDayTicks; ++tick) {
        now += kPeriod;
        const double wave = std::sin(tick / 97.0) + 0.3 * std::sin(tick / 7.0);
        std::array<std::string, 4> controller;
        std::array<std::string, 4> tessel;
        std::array<std::string, 4> led;
        for (int c = 0; c < 4; ++c) {
            controller[static_cast<std::size_t>(c)] =
                std::to_string(static_cast<int>(30 + 5 * wave + c));
            tessel[static_cast<std::size_t>(c)] =
                std::to_string(static_cast<int>(28 + 7 * wave - c));
            led[static_cast<std::size_t>(c)] = std::to_string(static_cast<int>(30000 + 200 * wave));
        }
        history.Record(TemperatureReading(controller, tessel));
        history.Record(
            VoltageReading(led, std::to_string(static_cast<int>(24000 + 150 * wave)), "0"));
        history.Record(ErrorCodeReading(tick % 5000 < 20 ? 5 : 0));
    }
}

// Makes the window's temperature plot exactly kPlotWidth wide.
void FitPlotWidth(TrendsWindow& trends) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        QApplication::processEvents();
        const double plot = trends.Chart(TrendsWindow::Temperatures)->chart()->plotArea().width();
        const int change = kPlotWidth - static_cast<int>(plot);
        if (change == 0) {
            break;
        }
        trends.resize(trends.width() + change, trends.height());
    }
    QApplication::processEvents();
}

double RedrawMs(TrendsWindow& trends, QImage& image, int rounds) {
    return MedianMs(TimeEach(rounds, [&] {
        trends.Redraw();
        QPainter painter(&image);
        trends.render(&painter);
    }));
}

// The baseline: every sample of the day drawn as it is, in turns with the redraw; gives the
// baseline's samples and the median of the per-pair ratios of the baseline over the redraw.
PairedSamples EverySampleAndRedraw(TrendsWindow& trends, const ReadingHistory& history,
                                   QImage& image, int pairs) {
    std::vector<TrendSegment> samples(trends.AllSeries().size());
    history.ForEachEntry([&](const HistoryEntry& entry) {
        if (entry.Entry.Kind != EntryKind::Sample) {
            return;
        }
        for (std::size_t i = 0; i < trends.AllSeries().size(); ++i) {
            const auto& series = trends.AllSeries()[i];
            if (!series.IsMarkers && entry.Group == GroupOf(series.Of)) {
                samples[i].push_back(
                    {static_cast<double>(entry.Entry.First),
                     entry.Entry.Min[static_cast<std::size_t>(SlotOf(series.Of))]});
            }
        }
    });
    return TimePairs(
        pairs,
        [&] {
            for (std::size_t i = 0; i < samples.size(); ++i) {
                trends.SetLines(i, {samples[i]});
            }
            QPainter painter(&image);
            trends.render(&painter);
        },
        [&] {
            trends.Redraw();
            QPainter painter(&image);
            trends.render(&painter);
        });
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);

    std::int64_t now = kStart;
    auto history = std::make_shared<ReadingHistory>([&now] { return now; });
    FillDay(*history, now);
    TrendView view{"Trends - RKM5 bench", {{history, "bench", {true, true, true, true}}}};
    TrendsWindow trends(view, [&now] { return now; });
    trends.resize(kPlotWidth + 300, 900);
    trends.show();
    FitPlotWidth(trends);
    trends.ShowSpan(TrendsWindow::Span::Day);
    QImage image(trends.size(), QImage::Format_ARGB32_Premultiplied);
    const double plot = trends.Chart(TrendsWindow::Temperatures)->chart()->plotArea().width();
    std::fprintf(stderr, "trends: plot %.0f px wide, window %dx%d\n", plot, trends.width(),
                 trends.height());
    const double redraw = RedrawMs(trends, image, 15);
    PrintBench("trends_redraw_24h_1500px", redraw, "ms");
    const PairedSamples turns = EverySampleAndRedraw(trends, *history, image, 5);
    PrintBench("trends_draw_every_sample_24h", MedianMs(turns.a), "ms");
    PrintRatio("trends_every_sample_over_redraw", MedianRatio(turns));

    // A tick while the window follows the present: only the last columns are redone.
    trends.ShowSpan(TrendsWindow::Span::Day);
    const double tick = MedianMs(TimeEach(50, [&] {
        now += kPeriod;
        history->Record(ErrorCodeReading(0));
        trends.DrawNewReadings();
    }));
    PrintBench("trends_tick_24h_1500px", tick, "ms");

    // Twenty windows open, each on a unit of its own with a day of readings: every unit's tick
    // redraws its window whole, and each window is painted.
    constexpr int kWindows = 20;
    std::int64_t unitsNow = kStart;
    std::vector<std::shared_ptr<ReadingHistory>> units;
    std::vector<std::unique_ptr<TrendsWindow>> windows;
    for (int w = 0; w < kWindows; ++w) {
        unitsNow = kStart;
        units.push_back(std::make_shared<ReadingHistory>([&unitsNow] { return unitsNow; }));
        FillDay(*units.back(), unitsNow);
        TrendView unitView{"Trends - RKM5 bench",
                           {{units.back(), "bench", {true, true, true, true}}}};
        windows.push_back(
            std::make_unique<TrendsWindow>(unitView, [&unitsNow] { return unitsNow; }));
        windows.back()->resize(kPlotWidth + 300, 900);
        windows.back()->show();
        FitPlotWidth(*windows.back());
        windows.back()->ShowSpan(TrendsWindow::Span::Day);
    }
    // Nine ticks of every unit, each window drawn by draw and painted.
    const auto tickEvery = [&](void (TrendsWindow::*draw)()) {
        return MedianMs(TimeEach(9, [&] {
            unitsNow += kPeriod;
            for (const auto& unit : units) {
                unit->Record(ErrorCodeReading(0));
            }
            for (const auto& window : windows) {
                (window.get()->*draw)();
                QPainter painter(&image);
                window->render(&painter);
            }
        }));
    };
    const double redrawAll = tickEvery(&TrendsWindow::Redraw);
    PrintBench("trends_redraw_20_windows_24h_1500px", redrawAll, "ms");
    // The same ticks as a window that follows the present draws them.
    const double tickAll = tickEvery(&TrendsWindow::DrawNewReadings);
    PrintBench("trends_tick_20_windows_24h_1500px", tickAll, "ms");
    windows.clear();

    // The overview of 20 units, each with its readings of a few ticks.
    BenchServices services;
    CTabDlg system(services.Services("/nonexistent/lumatrel-bench.ini"));
    system.OnInitDialog();
    while (system.UnitCount < CTabDlg::kMaxUnits) {
        system.AddUnit();
    }
    for (int i = 0; i < system.UnitCount; ++i) {
        CLumatrelDlg& page = *system.Units[static_cast<std::size_t>(i)];
        for (int t = 0; t < 5; ++t) {
            page.History->Record(
                TemperatureReading({"31", "32", "33", "34"}, {"29", "30", "31", "32"}));
            page.History->Record(
                VoltageReading({"30100", "30200", "30300", "30400"}, "24000", "0"));
            page.History->Record(ErrorCodeReading(i % 7 == 0 ? 5 : 0));
        }
    }
    OverviewWindow overview(system);
    overview.resize(1600, 800);
    overview.show();
    QApplication::processEvents();
    // A tick of every unit, the refresh it causes, and the repaint of the rows that changed.
    int round = 0;
    const double refresh = MedianMs(TimeEach(100, [&] {
        const std::string value = std::to_string(30 + round++ % 9);
        for (int i = 0; i < system.UnitCount; ++i) {
            system.Units[static_cast<std::size_t>(i)]->History->Record(
                TemperatureReading({value, value, value, value}, {"29", "30", "31", "32"}));
        }
        overview.Refresh();
        QApplication::processEvents();
    }));
    QImage table(overview.Table()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const double paint = MedianMs(TimeEach(50, [&] {
        QPainter painter(&table);
        overview.Table()->viewport()->render(&painter);
    }));
    std::fprintf(stderr, "overview: whole table painted into an image in %.2f ms\n", paint);
    PrintBench("overview_refresh_20_units", refresh, "ms");
    return 0;
}
