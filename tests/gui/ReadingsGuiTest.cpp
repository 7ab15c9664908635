/*
 * Checks what the main window shows and saves of its units' readings: the trends window, the
 * overview table and its limits, the log's arrival times and the CSV export. The Readings fixture
 * gives both simulated units known channel A temperatures and the second its own serial number, so
 * the two units can be told apart. Its Tick moves the rig's UTC clock 3 s on and fires timers 1 to
 * 3 of the first pages so they poll their units, then processes events so the open windows follow.
 * Links are broken with BreakReplies, and file dialogs and message boxes are answered and recorded
 * through fs.prompter, so no test waits on a person.
 */
#include "GuiRig.h"
#include "gui/LogModel.h"
#include "gui/OverviewWindow.h"
#include "gui/TrendsWindow.h"
#include "platform/UserProfile.h"
#include "protocol/StatusCodes.h"
#include "readings/ReadingsCsv.h"
#include "support/FileText.h"
#include "support/LostLink.h"
#include "support/TempFolder.h"
#include "system/UnitOverview.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QtCharts/QChartView>
#include <QtCharts/QValueAxis>

#include <filesystem>
#include <fstream>

namespace {

// Units whose readings the tests know, their pages' monitoring ticked by the test, 3 s apart
// on the readings' clock.
class Readings : public Gui {
public:
    // Runs before each test's Start, so the units already hold these values when the pages first
    // read them.
    void SetUp() override {
        for (LocalUnit* unit : {&first, &second}) {
            // SimChannel is fetched, changed and set back whole, so the channel's other values
            // stay as they were.
            SimChannel a = unit->unit.Channel(0);
            a.ControllerTemp = 31;
            a.TesselTemp = 29;
            unit->unit.SetChannel(0, a);
        }
        SimIdentity identity = second.unit.Identity();
        // The first unit keeps its default serial, which shows as 10001 in the titles and file
        // names below.
        identity.SerialNumber = "10002";
        second.unit.SetIdentity(identity);
    }
    FakeTimers& TimersOf(int i) { return dynamic_cast<FakeTimers&>(Page(i).Timers()); }
    // pages counts from page 0, so Tick(2) polls pages 0 and 1; the clock moves once per call, so
    // both pages' readings share one time.
    void Tick(int pages = 1) {
        fs.UtcNow += 3000;
        for (int i = 0; i < pages; ++i) {
            for (int id : {1, 2, 3}) {
                TimersOf(i).Fire(id);
            }
        }
        // Events are processed once after all pages fired, so the windows redraw with the whole
        // round.
        QApplication::processEvents();
    }
    // Expects a single trends window, the one just opened, and returns it.
    TrendsWindow& OpenTrends() {
        QAction* item = Action(Shown().Menus(), QStringLiteral("Show trends"));
        EXPECT_NE(item, nullptr);
        item->trigger();
        QApplication::processEvents();
        EXPECT_EQ(window->TrendsWindows().size(), 1u);
        return *window->TrendsWindows().back();
    }
    // On a miss the failure is recorded and the first series returned, so the test can go on to
    // its other checks.
    static const TrendsWindow::Series& Named(const TrendsWindow& trends, const QString& name) {
        for (const auto& series : trends.AllSeries()) {
            if (series.Name == name) {
                return series;
            }
        }
        ADD_FAILURE() << "no series " << name.toStdString();
        return trends.AllSeries().front();
    }
    // The points of a series' lines as drawn, one list per unbroken line.
    static std::vector<QList<QPointF>> Lines(const TrendsWindow::Series& series) {
        std::vector<QList<QPointF>> lines;
        for (const TrendSegment& segment : series.Lines) {
            // emplace_back returns a reference to the new list, which the inner loop fills in
            // place.
            QList<QPointF>& line = lines.emplace_back();
            for (const TrendPoint& point : segment) {
                // x is the reading's time in ms on the readings' clock, y its value.
                line.append(QPointF(point.Time, point.Value));
            }
        }
        return lines;
    }

    LocalUnit first;
    LocalUnit second;
};

} // namespace

TEST_F(Readings, TheTrendsShowWhatTheUnitSentAndAGapWhereItsLinkWasLost) {
    Start();
    Connect(0, first);
    // 20 ticks give 20 readings 3 s apart, 57 s in all, well inside the 10 minute range shown by
    // default.
    for (int i = 0; i < 20; ++i) {
        Tick();
    }
    TrendsWindow& trends = OpenTrends();
    // The title is built from the model, the serial number and the interface.
    EXPECT_EQ(trends.windowTitle(), QStringLiteral("Trends - RKM5 10001 (TCP)"));
    // A fixed size gives the plot a known width for the pixel check below.
    trends.resize(900, 640);
    QApplication::processEvents();
    EXPECT_TRUE(trends.FollowsPresent());
    EXPECT_EQ(trends.To(), fs.UtcNow);
    // Following the present, the range ends at the latest tick and spans 10 * 60 * 1000 = 600000
    // ms.
    EXPECT_EQ(trends.To() - trends.From(), 10 * 60 * 1000);

    const auto input = Lines(Named(trends, QStringLiteral("input")));
    ASSERT_EQ(input.size(), 1u);
    EXPECT_EQ(input[0].size(), 20);
    for (const QPointF& point : input[0]) {
        // 24000 is the simulated unit's input voltage, read the same on every tick.
        EXPECT_EQ(point.y(), 24000);
    }
    const auto controller = Lines(Named(trends, QStringLiteral("A controller")));
    ASSERT_EQ(controller.size(), 1u);
    // The last point equals the page's own temperature text, parsed with stod.
    EXPECT_EQ(controller[0].back().y(), std::stod(Page(0).TemperatureText[0]));
    // The last reading is drawn, in the plot's last pixel column.
    const double columnMs = static_cast<double>(trends.To() - trends.From()) /
                            trends.Chart(TrendsWindow::Temperatures)->chart()->plotArea().width();
    EXPECT_NEAR(controller[0].back().x(), static_cast<double>(fs.UtcNow), columnMs);

    // The unit breaks off: the next tick loses the link, the operator connects again later and
    // the readings go on, drawn as they come.
    const std::int64_t lostAt = fs.UtcNow + 3000;
    BreakReplies(first.unit);
    Tick();
    ASSERT_EQ(Page(0).Link, nullptr);
    // Clearing the faults lets the next connect work; the 45 s that pass with no readings form the
    // gap.
    first.unit.SetFaults(SimFaults{});
    fs.UtcNow += 45000;
    const std::int64_t backAt = fs.UtcNow;
    Connect(0, first);
    for (int i = 0; i < 5; ++i) {
        Tick();
    }
    QApplication::processEvents();
    EXPECT_EQ(trends.To(), fs.UtcNow);
    const auto lines = Lines(Named(trends, QStringLiteral("input")));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_LT(lines[0].back().x(), static_cast<double>(lostAt));
    // The second line starts no earlier than one tick before the reconnect.
    EXPECT_GE(lines[1].front().x(), static_cast<double>(backAt - 3000));
    // A full drawing of the same range breaks the line at the same place.
    trends.Redraw();
    EXPECT_EQ(Lines(Named(trends, QStringLiteral("input"))).size(), 2u);

    // The read-out at a time names the values read then, and nothing inside the gap.
    trends.ShowCursorAt(lostAt - 4000);
    EXPECT_TRUE(trends.CursorText().contains(QStringLiteral("input 24000 mV")))
        << trends.CursorText().toStdString();
    // 20 s after the loss lies inside the 45 s without readings.
    trends.ShowCursorAt(lostAt + 20000);
    EXPECT_TRUE(trends.CursorText().contains(QStringLiteral("no readings")))
        << trends.CursorText().toStdString();
}

TEST_F(Readings, TheErrorCodesLineStandsAboveTheAxis) {
    Start();
    Connect(0, first);
    Tick();
    Tick();
    TrendsWindow& trends = OpenTrends();
    QApplication::processEvents();
    QChart* chart = trends.Chart(TrendsWindow::ErrorCodes)->chart();
    const QList<QAbstractAxis*> axes = chart->axes(Qt::Vertical);
    ASSERT_FALSE(axes.isEmpty());
    // The first vertical axis is taken to be the codes' value axis; a null cast fails the test
    // instead of crashing it.
    auto* axis = qobject_cast<QValueAxis*>(axes.first());
    ASSERT_NE(axis, nullptr);
    // Code 0 lies inside the plot, above its bottom edge where the time axis runs.
    EXPECT_LT(axis->min(), 0.0);
    EXPECT_GT(axis->max(), 0.0);
}

TEST_F(Readings, TheTrendsLegendRangeButtonsWheelAndDragChangeWhatIsDrawn) {
    Start();
    Connect(0, first);
    // Set before the ticks, so every reading carries code 7.
    first.unit.SetErrorCode(7);
    for (int i = 0; i < 30; ++i) {
        Tick();
    }
    TrendsWindow& trends = OpenTrends();
    trends.resize(900, 640);
    QApplication::processEvents();

    const auto& error = Named(trends, QStringLiteral("error"));
    // Error codes are drawn as single markers, not joined lines.
    ASSERT_TRUE(error.IsMarkers);
    ASSERT_FALSE(error.Markers.empty());
    EXPECT_EQ(error.Markers.back().Value, 7);
    // The last marker lies within one tick of now.
    EXPECT_NEAR(error.Markers.back().Time, static_cast<double>(fs.UtcNow), 3000);

    const auto& analog = Named(trends, QStringLiteral("analog"));
    // The click lands 4 px from the toggle's left edge, at its check box.
    QTest::mouseClick(analog.Toggle, Qt::LeftButton, {}, QPoint(4, analog.Toggle->height() / 2));
    EXPECT_FALSE(analog.Toggle->isChecked());
    EXPECT_FALSE(analog.Shown);

    QTest::mouseClick(trends.SpanButton(TrendsWindow::Span::OneHour), Qt::LeftButton);
    EXPECT_EQ(trends.To() - trends.From(), 60 * 60 * 1000);
    // All starts at or before the first of the 30 readings, 29 * 3000 ms before now.
    QTest::mouseClick(trends.SpanButton(TrendsWindow::Span::All), Qt::LeftButton);
    EXPECT_EQ(trends.To(), fs.UtcNow);
    EXPECT_LE(trends.From(), fs.UtcNow - 29 * 3000);

    // The wheel zooms in around the pointer and the window stops following the present.
    QTest::mouseClick(trends.SpanButton(TrendsWindow::Span::TenMinutes), Qt::LeftButton);
    QChartView* chart = trends.Chart(TrendsWindow::Temperatures);
    const QPoint middle = chart->viewport()->rect().center();
    const std::int64_t range = trends.To() - trends.From();
    // An angle delta of 120 on y is one wheel notch forward, aimed at the chart's middle.
    QWheelEvent wheel(middle, chart->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers at once, so the range has changed when the next line reads it.
    QApplication::sendEvent(chart->viewport(), &wheel);
    EXPECT_LT(trends.To() - trends.From(), range);
    EXPECT_FALSE(trends.FollowsPresent());
    // Dragging to the right shows earlier readings.
    const std::int64_t from = trends.From();
    // Press, a move 100 px to the right and release drag the chart toward earlier times.
    QTest::mousePress(chart->viewport(), Qt::LeftButton, {}, middle);
    QTest::mouseMove(chart->viewport(), middle + QPoint(100, 0));
    QTest::mouseRelease(chart->viewport(), Qt::LeftButton, {}, middle + QPoint(100, 0));
    EXPECT_LT(trends.From(), from);
    EXPECT_FALSE(trends.CursorText().isEmpty());
}

TEST_F(Readings, TheOverviewShowsEachUnitAndMarksTheOneInErrorAndTheLostOne) {
    Start();
    // AddUnit makes page 1 for the second unit.
    system->AddUnit();
    QApplication::processEvents();
    Connect(0, first);
    Connect(1, second);
    // Set after connecting and before the tick, so unit 1's first readings already carry code 5.
    second.unit.SetErrorCode(5);
    Tick(2);
    Action(window->Menus(), QStringLiteral("Overview"))->trigger();
    QApplication::processEvents();
    OverviewWindow* overview = window->Overview();
    ASSERT_NE(overview, nullptr);
    const QAbstractItemModel* model = overview->Table()->model();
    ASSERT_EQ(model->rowCount(), 2);
    // Reads a cell's display text by row and column.
    auto cell = [&](int row, OverviewColumn column) {
        return model->index(row, static_cast<int>(column)).data().toString().toStdString();
    };
    EXPECT_EQ(cell(0, OverviewColumn::State), "connected");
    EXPECT_EQ(cell(0, OverviewColumn::Interface), "TCP");
    EXPECT_EQ(cell(0, OverviewColumn::Address), "127.0.0.1:" + std::to_string(first.server.Port()));
    EXPECT_EQ(cell(0, OverviewColumn::Error), StatusCodeText(0));
    EXPECT_EQ(cell(0, OverviewColumn::InputVoltage), "24000");
    const std::string channelA = cell(0, OverviewColumn::ChannelA);
    // The channel A cell holds the page's controller and Tessel temperatures, slash-separated,
    // then the unit.
    EXPECT_NE(channelA.find(Page(0).TemperatureText[0] + " / " + Page(0).TesselTemperatureText[0] +
                            " °C"),
              std::string::npos)
        << channelA;
    EXPECT_EQ(cell(1, OverviewColumn::State), "error");
    EXPECT_EQ(cell(1, OverviewColumn::Error), StatusCodeText(5));
    // Column 0 of the row in error has an icon and a background unlike the connected row's.
    const QModelIndex errorState = model->index(1, 0);
    EXPECT_FALSE(errorState.data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_NE(errorState.data(Qt::BackgroundRole).value<QColor>(),
              model->index(0, 0).data(Qt::BackgroundRole).value<QColor>());

    // Unit 1's link breaks on the next tick: its row says so, with an icon and its colour.
    BreakReplies(second.unit);
    // Both pages are polled; only unit 1 breaks, so row 0 stays connected and row 1 loses its
    // readings.
    Tick(2);
    EXPECT_EQ(cell(1, OverviewColumn::State), "link lost");
    EXPECT_EQ(cell(1, OverviewColumn::InputVoltage), "");
    EXPECT_EQ(cell(0, OverviewColumn::State), "connected");

    // A double-click on a row selects its unit's tab.
    system->TabCtrl.SelectPage(0);
    QTableView* table = overview->Table();
    // A cell in column 1 of row 1 is clicked, then double-clicked.
    const QRect rect = table->visualRect(model->index(1, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(system->TabCtrl.GetCurSel(), 1);
}

TEST_F(Readings, TheOverviewsHeadersExplainTheCellsAndTheUnitColumnFitsItsText) {
    Start();
    Action(window->Menus(), QStringLiteral("Overview"))->trigger();
    QApplication::processEvents();
    OverviewWindow* overview = window->Overview();
    ASSERT_NE(overview, nullptr);
    QTableView* table = overview->Table();
    auto header = [&](OverviewColumn column) {
        return table->model()
            ->headerData(static_cast<int>(column), Qt::Horizontal)
            .toString()
            .toStdString();
    };
    // Before any unit connected, the header starts with the default channel name, the first 14
    // characters compared.
    EXPECT_EQ(header(OverviewColumn::ChannelA).substr(0, 14), "Channel A (X8)");
    // Connecting gives the unit a longer title and its channels their modules' names.
    Connect(0, first);
    Tick();
    QApplication::processEvents();
    const std::string channelA = header(OverviewColumn::ChannelA);
    // The header's first line, up to its line break, names the channel and its module.
    EXPECT_EQ(channelA.substr(0, channelA.find('\n')), "A (Tessel 1)");
    EXPECT_NE(channelA.find("set / actual mA"), std::string::npos);
    EXPECT_NE(channelA.find("controller / Tessel °C"), std::string::npos);
    const QModelIndex unit = table->model()->index(0, static_cast<int>(OverviewColumn::Unit));
    // The column must be at least as wide as the unit's text in the table's font.
    const int needed = table->fontMetrics().horizontalAdvance(unit.data().toString());
    EXPECT_GE(table->columnWidth(static_cast<int>(OverviewColumn::Unit)), needed)
        << unit.data().toString().toStdString();
    const int a = static_cast<int>(OverviewColumn::ChannelA);
    EXPECT_GE(table->columnWidth(a),
              table->fontMetrics().horizontalAdvance(QStringLiteral("A (Tessel 1)")));
}

TEST_F(Readings, OverviewLimitsMarkTheRowsThatLeaveThemAndStayInTheProfile) {
    Start();
    Connect(0, first);
    Tick();
    Action(window->Menus(), QStringLiteral("Overview"))->trigger();
    QApplication::processEvents();
    OverviewWindow* overview = window->Overview();
    ASSERT_NE(overview, nullptr);
    // Box 1 takes a high temperature bound of 20, below the 31 and 29 set in SetUp; box 2 a low
    // input bound of 23500.5, below the 24000 read.
    overview->LimitBox(1)->setText(QStringLiteral("20"));
    overview->LimitBox(2)->setText(QStringLiteral("23500.5"));
    QTest::mouseClick(overview->ApplyLimitsButton(), Qt::LeftButton);
    const QAbstractItemModel* model = overview->Table()->model();
    // One bound crossed marks the whole row as out of limits.
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("out of limits"));
    const QString channelA =
        model->index(0, static_cast<int>(OverviewColumn::ChannelA)).data().toString();
    // The channel whose value left a bound gets a new line starting with "! ".
    EXPECT_TRUE(channelA.contains(QStringLiteral("\n! "))) << channelA.toStdString();
    const OverviewLimits stored = ReadOverviewLimits(fs.profilePath);
    EXPECT_EQ(stored.TemperatureHigh, 20.0);
    EXPECT_EQ(stored.InputVoltageLow, 23500.5);
    // An empty box leaves its bound unset in the profile.
    EXPECT_FALSE(stored.TemperatureLow.has_value());

    // Emptied, the bounds go from the profile and the row is plain again.
    overview->LimitBox(1)->clear();
    overview->LimitBox(2)->clear();
    QTest::mouseClick(overview->ApplyLimitsButton(), Qt::LeftButton);
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("connected"));
    // With both boxes emptied the stored limits equal the default, with no bound set.
    EXPECT_EQ(ReadOverviewLimits(fs.profilePath), OverviewLimits{});
}

TEST_F(Readings, ArrivalTimesShowBeforeEachLineAndSaveWithItOnlyWhenAsked) {
    Start();
    Connect(0, first);
    // fs.Now is the rig's local clock, whose time the next log line takes as its arrival time.
    fs.Now.Hour = 14;
    fs.Now.Minute = 2;
    fs.Now.Second = 9;
    fs.Now.Millisecond = 5;
    Page(0).AppendLog(">> a line that came later", 0);
    QApplication::processEvents();
    LogLineDelegate* delegate = Shown().LogDelegate();
    // Arrival times are hidden until switched on.
    EXPECT_FALSE(delegate->ShowsArrivalTimes());

    Action(Shown().Menus(), QStringLiteral("Show arrival times"))->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(delegate->ShowsArrivalTimes());
    EXPECT_TRUE(Action(Shown().Menus(), QStringLiteral("Show arrival times"))->isChecked());
    const QAbstractItemModel* model = Shown().LogView()->model();
    const int last = model->rowCount() - 1;
    // Arrival times are written as hours, minutes, seconds and milliseconds, the milliseconds
    // padded to three digits.
    EXPECT_EQ(model->index(last, 0).data(LogModel::ArrivalTimeRole).toString(),
              QStringLiteral("14:02:09.005"));
    // The first line keeps the time it arrived at, on the rig's clock before it was changed above.
    EXPECT_EQ(model->index(0, 0).data(LogModel::ArrivalTimeRole).toString(),
              QStringLiteral("09:05:07.042"));
    // The choice is kept in the profile, and pages made afterwards take it over.
    EXPECT_TRUE(ReadShowArrivalTimes(fs.profilePath));
    // A page made from now on starts with the times shown.
    system->AddUnit();
    EXPECT_TRUE(Page(1).Controls.ArrivalTimesShown);
    system->TabCtrl.SelectPage(0);
    QApplication::processEvents();

    TempFolder folder;
    const std::string plain = (folder.Path() / "plain.txt").string();
    const std::string timed = (folder.Path() / "timed.txt").string();
    // The answers are taken in order: plain for the first save, timed for the second.
    fs.prompter.FileAnswers = {plain, timed};
    Action(Shown().Menus(), QStringLiteral("Save log window to file"))->trigger();
    Action(Shown().Menus(), QStringLiteral("Save log with arrival times..."))->trigger();
    const std::string plainText = ReadFile(plain);
    const std::string timedText = ReadFile(timed);
    // The plain save leaves out the times, each line standing alone between line breaks.
    EXPECT_EQ(plainText.find("14:02:09.005"), std::string::npos);
    EXPECT_NE(plainText.find("\n>> a line that came later\n"), std::string::npos);
    // With times, each line follows its time and a tab.
    EXPECT_NE(timedText.find("\n14:02:09.005\t>> a line that came later\n"), std::string::npos)
        << timedText;
    EXPECT_NE(timedText.find("\n09:05:07.042\t"), std::string::npos);
    // Every line of the log is there, each after its time.
    std::size_t timedLines = 0;
    // Counts the tabs, one per timed line.
    for (std::size_t at = timedText.find('\t'); at != std::string::npos;
         at = timedText.find('\t', at + 1)) {
        ++timedLines;
    }
    EXPECT_EQ(timedLines, Page(0).Controls.LogEntries.size() + 1); // and the header's tab

    // A file that cannot be written is told with its path and the reason.
    fs.prompter.FileAnswers = {(folder.Path() / "missing" / "log.txt").string()};
    Action(Shown().Menus(), QStringLiteral("Save log with arrival times..."))->trigger();
    ASSERT_FALSE(fs.prompter.Messages.empty());
    EXPECT_EQ(fs.prompter.Messages.back(), "Cannot write " +
                                               (folder.Path() / "missing" / "log.txt").string() +
                                               ": No such file or directory");
}

TEST_F(Readings, SaveReadingsAsCsvWritesAnErrorCodeBeyondWhatAFloatHoldsAsTheUnitSentIt) {
    Start();
    Connect(0, first);
    // 16777217 is 2^24 + 1, the first integer a 32-bit float cannot hold; as a float it becomes
    // 16777216, which must not appear.
    first.unit.SetErrorCode(16777217);
    Tick();
    TempFolder folder;
    const std::string path = (folder.Path() / "codes.csv").string();
    fs.prompter.FileAnswers = {path};
    Action(Shown().Menus(), QStringLiteral("Save readings as CSV..."))->trigger();
    const std::string csv = ReadFile(path);
    // Each CSV line ends with CR LF, and the code is the last field.
    EXPECT_NE(csv.find(",16777217\r\n"), std::string::npos) << csv;
    EXPECT_EQ(csv.find(",16777216\r\n"), std::string::npos) << csv;
}

TEST_F(Readings, SaveReadingsAsCsvWritesTheHistoryOrTellsWhyNot) {
    Start();
    Connect(0, first);
    for (int i = 0; i < 3; ++i) {
        Tick();
    }
    TempFolder folder;
    const std::string path = (folder.Path() / "readings.csv").string();
    fs.prompter.FileAnswers = {path};
    Action(Shown().Menus(), QStringLiteral("Save readings as CSV..."))->trigger();
    ASSERT_FALSE(fs.prompter.FileRequests.empty());
    // The suggested file name is built from the unit's serial number.
    EXPECT_EQ(fs.prompter.FileRequests.back().FileName, "readings-10001.csv");
    const std::string csv = ReadFile(path);
    // rfind at position 0 returning 0 means the file begins with the header line.
    EXPECT_EQ(csv.rfind(CsvHeaderLine(), 0), 0u);
    // A sample row carries the time of the last tick.
    EXPECT_NE(csv.find(FormatUtcTime(fs.UtcNow) + ",sample,"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",24000,"), std::string::npos);

    // An existing file that may not be written stays as it was, and the operator is told.
    { std::ofstream(path, std::ios::trunc) << "kept"; }
    // The file is left readable by its owner only, so writing it fails with Permission denied.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    fs.prompter.FileAnswers = {path};
    Action(Shown().Menus(), QStringLiteral("Save readings as CSV..."))->trigger();
    ASSERT_FALSE(fs.prompter.Messages.empty());
    EXPECT_EQ(fs.prompter.Messages.back(), "Cannot write " + path + ": Permission denied");
    // The refused save leaves the old content untouched.
    EXPECT_EQ(ReadFile(path), "kept");
}
