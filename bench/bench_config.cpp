// A configuration of 20 units, each with 50 command lines: saved into a new file, and loaded
// into new pages, as the File menu does both.
#include "BenchServices.h"
#include "BenchUtil.h"
#include "support/TempFolder.h"
#include "system/CTabDlg.h"
#include "unit/CLumatrelDlg.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

int main() {
    constexpr int kRounds = 25;
    const TempFolder scratch("lumatrel-bench-config");
    const std::string folder = scratch.Path().string();
    const std::string configPath = std::string(folder) + "/bench.ini";
    BenchServices services;
    // The prompter answers every open and save file dialog with this path, so saving and loading
    // need no person.
    services.prompter.FileAnswer = configPath;
    UnitServices unitServices = services.Services(std::string(folder) + "/profile.ini");
    unitServices.configurationFolder = std::string(folder) + "/RKM5/";
    int status = 0;
    {
        CTabDlg system(unitServices);
        system.OnInitDialog();
        // Fill the system to its unit limit; units that OnInitDialog already made count toward it.
        while (system.UnitCount < CTabDlg::kMaxUnits) {
            system.AddUnit();
        }
        for (int n = 0; n < system.UnitCount; ++n) {
            CLumatrelDlg& page = *system.Units[static_cast<std::size_t>(n)];
            // Even units get TCP and odd ones RS232, so the saved file holds both kinds of
            // interface.
            page.SelectedIf = page.UsedIf = n % 2 == 0 ? "TCP" : "RS232";
            page.SerNr = std::to_string(10000 + n);
            page.IpAdr = "192.168.1." + std::to_string(20 + n);
            page.ModulesPerChannel = {1, 2, 1, 0};
            page.Controls.CommandBox.Entries.clear();
            for (int i = 0; i < CLumatrelDlg::kMaxSavedCommandLines; ++i) {
                // Each line differs: i = 0 gives "IY A 200", i = 1 gives "IY A 210".
                page.Controls.CommandBox.AddSorted("IY A " + std::to_string(200 + 10 * i));
            }
        }

        const double saveMs = MedianMs(TimeEach(kRounds, [&] {
            // Removing the file first makes every round save into a new file rather than onto the
            // last one.
            std::filesystem::remove(configPath);
            system.SaveConfiguration();
        }));
        const double loadMs = MedianMs(TimeEach(kRounds, [&] { system.LoadConfiguration(); }));

        // The loads read the file the last save wrote; unit 19 is the last of the 20 units.
        if (system.UnitCount != CTabDlg::kMaxUnits ||
            system.Units[19]->Controls.CommandBox.Entries.size() !=
                static_cast<std::size_t>(CLumatrelDlg::kMaxSavedCommandLines)) {
            std::fprintf(stderr, "the configuration did not load back whole\n");
            status = 1;
        }
        PrintBench("config_save_20_units", saveMs, "ms");
        PrintBench("config_load_20_units", loadMs, "ms");
    }
    // 1 when the loaded configuration lacked units or command lines, else 0.
    return status;
}
