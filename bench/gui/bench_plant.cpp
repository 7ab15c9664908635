// The plant overview over 1000 remote units (50 stations of 20), each sending a reading every
// 3 s: one refresh tick takes a second's readings in, judges staleness and ages, and repaints
// what changed.
#include "../BenchServices.h"
#include "../BenchUtil.h"
#include "gui/PlantOverviewWindow.h"
#include "telemetry/Payloads.h"
#include "telemetry/Topics.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTableView>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kStations = 50;
constexpr int kUnitsPerStation = 20;
// 50 stations of 20 give 1000 units, and a tick's 333 readings come to a third of them.
constexpr int kUnits = kStations * kUnitsPerStation;
// A reading every 3 s from each unit: a second brings a third of them.
constexpr int kReadingsPerTick = kUnits / 3;
// Each reading is stamped kStart plus round * 1000, so every round is one second later than the
// last.
constexpr std::int64_t kStart = 1796996513123;

using Messages = std::vector<std::pair<std::string, std::string>>;

// The station is unit / 20, so unit 45 falls under "hall2".
StationTopics StationOf(int unit) {
    return StationTopics("hall" + std::to_string(unit / kUnitsPerStation));
}

// Unit 0 is named "30001" and unit 999 is named "31000".
std::string Name(int unit) {
    return std::to_string(30001 + unit);
}

std::string Reading(int unit, int round) {
    // (unit + round) % 7 keeps the temperatures at 25 to 31 and moves them with each round.
    const std::string t = std::to_string(25 + (unit + round) % 7);
    ReadingRow row;
    row.Take(TemperatureReading({t, t, t, t}, {"24", "24", "24", "24"}));
    row.Take(
        VoltageReading({"3200", "3300", "3400", "3500"}, std::to_string(24000 + round % 50), "0"));
    // Only units divisible by 97 report error 5: 0, 97 and so on up to 970, which is 11 units.
    row.Take(ErrorCodeReading(unit % 97 == 0 ? 5 : 0));
    return ReadingsPayload(kStart + round * 1000, row);
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    BenchServices services;
    PlantOverviewOptions options;
    // Driven by the benchmark, not by its own timer.
    options.TickMs = 3600 * 1000;
    PlantOverviewWindow window(options, services.prompter, nullptr, services.pause);
    window.resize(1600, 900);
    window.show();

    // The setup holds 50 station statuses plus a state and a first reading for each unit, 2050
    // messages, applied once before any timing.
    Messages setup;
    for (int s = 0; s < kStations; ++s) {
        setup.emplace_back(StationTopics("hall" + std::to_string(s)).Status(), "online");
    }
    for (int unit = 0; unit < kUnits; ++unit) {
        UnitState state;
        state.Unit = Name(unit);
        state.Serial = state.Unit;
        state.Connection = "connected";
        state.Interface = "TCP";
        state.Address = "127.0.0.1:" + std::to_string(2000 + unit);
        state.ModeText = "command mode";
        for (std::size_t c = 0; c < 4; ++c) {
            state.Channels[c].SetMilliamps = 800;
            state.Channels[c].TesselSerial = std::to_string(201 + c);
        }
        state.ErrorCode = 0;
        state.Commands = true;
        setup.emplace_back(StationOf(unit).State(state.Unit), StatePayload(state));
        setup.emplace_back(StationOf(unit).Readings(state.Unit), Reading(unit, 0));
    }
    window.Apply(setup);
    QApplication::processEvents();

    // The ticks' messages are made beforehand: they arrive as text from the broker.
    constexpr int kTicks = 60;
    std::vector<Messages> ticks(kTicks);
    for (int tick = 0; tick < kTicks; ++tick) {
        for (int i = 0; i < kReadingsPerTick; ++i) {
            // Each tick goes on from where the last one stopped and wraps around: tick 3 starts at
            // 999, and its second reading is for unit 0.
            const int unit = (tick * kReadingsPerTick + i) % kUnits;
            // Round tick + 1 stamps each tick one second after the setup's round 0.
            ticks[static_cast<std::size_t>(tick)].emplace_back(StationOf(unit).Readings(Name(unit)),
                                                               Reading(unit, tick + 1));
        }
    }
    // next picks the next prepared tick on each timed call, so the TimeEach count has to stay at
    // kTicks.
    int next = 0;
    const double tick = MedianMs(TimeEach(kTicks, [&] {
        window.Apply(ticks[static_cast<std::size_t>(next++)]);
        window.Tick();
        // repaint paints at once, inside the timed body, instead of leaving it to the event loop.
        window.Table()->viewport()->repaint();
        QApplication::processEvents();
    }));
    QImage table(window.Table()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    // The full table paint is timed separately and is only reported on stderr.
    const double paint = MedianMs(TimeEach(20, [&] {
        QPainter painter(&table);
        window.Table()->viewport()->render(&painter);
    }));
    std::fprintf(stderr, "plant overview: %zu rows, visible table painted in %.2f ms\n",
                 window.Plant().Rows().size(), paint);
    PrintBench("plant_overview_tick", tick, "ms");
    return 0;
}
