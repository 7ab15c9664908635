// The identification of a simulated unit over loopback TCP, compared in turns with as many
// single command exchanges as it makes, and the cost of one tick of each monitoring timer.
#include "BenchServices.h"
#include "BenchUtil.h"
#include "SimTcpServer.h"
#include "SimUnit.h"
#include "link/CRKM5Tcpio.h"
#include "platform/Pause.h"
#include "unit/CLumatrelDlg.h"

#include <cstdio>
#include <memory>

int main() {
    constexpr int kIdentifyRounds = 60;
    constexpr int kExchangeRounds = 400;
    constexpr int kTickRounds = 400;
    SimUnit unit;
    SimTcpServer server(unit);
    BenchServices services;
    CLumatrelDlg page(services.Services());
    if (!AttachTcpLink(page, services.pause, server.Port())) {
        return 1;
    }

    // How many exchanges one identification of this unit makes.
    unit.ClearReceivedCommands();
    page.IdentifyUnit();
    const std::size_t exchanges = unit.ReceivedCommands().size();

    // One identification, then its number of single exchanges, in turns.
    std::string reply;
    const PairedSamples turns = TimePairs(
        kIdentifyRounds,
        [&] {
            page.IdentifyUnit();
            page.Controls.LogEntries.clear();
        },
        [&] {
            for (std::size_t i = 0; i < exchanges; ++i) {
                page.ExchangeCommand("VR", reply, 0);
            }
        });
    const double identify = MedianMs(turns.a);
    unit.ClearReceivedCommands();
    const double single =
        MedianMs(TimeEach(kExchangeRounds, [&] { page.ExchangeCommand("VR", reply, 0); }));
    page.Controls.LogEntries.clear();

    const double temperature = MedianMs(TimeEach(kTickRounds, [&] { page.OnMonitorTimer(1); }));
    const double voltage = MedianMs(TimeEach(kTickRounds, [&] { page.OnMonitorTimer(2); }));
    const double error = MedianMs(TimeEach(kTickRounds, [&] { page.OnMonitorTimer(3); }));
    unit.ClearReceivedCommands();

    if (page.Link == nullptr) {
        std::fprintf(stderr, "the link was lost during the run\n");
        return 1;
    }
    if (!page.Controls.LogEntries.empty()) {
        std::fprintf(stderr, "good readings were logged\n");
        return 1;
    }
    PrintBench("identify", identify, "ms");
    PrintBench("single_exchange", single, "ms");
    std::printf("EXCHANGES identify %zu\n", exchanges);
    PrintRatio("identify_vs_exchanges", exchanges > 0 ? MedianRatio(turns) : 0.0);
    PrintBench("tick_temperature", temperature, "ms");
    PrintBench("tick_voltage", voltage, "ms");
    PrintBench("tick_error", error, "ms");
    page.Link.reset();
    return 0;
}
