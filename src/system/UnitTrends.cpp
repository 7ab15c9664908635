/*
 * Builds what a trends window draws for a page. A unit page, or any page without a system, gets
 * one source: its own history with all four channels, named by UnitName. A module page gets one
 * source per distinct history among the unit pages of the same TesselGroupSerNr, each turning on
 * only the channels whose reported Tessel serial number equals that key.
 */
#include "system/UnitTrends.h"

#include "platform/Format.h"
#include "platform/Numbers.h"
#include "system/CTabDlg.h"
#include "unit/CLumatrelDlg.h"

#include <cstddef>

namespace {

// How a unit is named: its reported serial number, else the configured one, else its address.
std::string UnitName(const CLumatrelDlg& page) {
    if (!page.SerNrText.empty()) {
        return page.SerNrText;
    }
    // A configured serial number equal to NoSerialNumberText counts as none.
    if (!page.SerNr.empty() && page.SerNr != CLumatrelDlg::NoSerialNumberText) {
        return page.SerNr;
    }
    return page.SelectedIf == "TCP" ? page.IpAdr : page.PortRs232;
}

bool ReportsTessel(const CLumatrelDlg& page, std::size_t c, std::int32_t key) {
    // An empty serial text never matches the key.
    return !page.TesselSerNrText[c].empty() && ReadInteger(page.TesselSerNrText[c]) == key;
}

} // namespace

TrendView TrendsOf(const CTabDlg* system, const CLumatrelDlg& page) {
    TrendView view;
    if (!page.IsModulePage || system == nullptr) {
        const std::string name = UnitName(page);
        view.Title = Format("Trends - RKM5 %s (%s)", name.c_str(), page.SelectedIf.c_str());
        view.Sources.push_back({page.History, name, {true, true, true, true}});
        return view;
    }
    const std::int32_t key = page.TesselGroupSerNr;
    view.Title = Format("Trends - Tessel %d", static_cast<int>(key));
    for (int k = 0; k < system->UnitCount && k < CTabDlg::kMaxUnits; ++k) {
        const CLumatrelDlg* module = system->Units[static_cast<std::size_t>(k)];
        if (module == nullptr || !module->IsModulePage || module->TesselGroupSerNr != key) {
            continue;
        }
        TrendSource* source = nullptr;
        // Pages sharing a history merge into one source.
        for (TrendSource& known : view.Sources) {
            if (known.History == module->History) {
                source = &known;
            }
        }
        if (source == nullptr) {
            // New sources start with every channel off and gain only those that report the key.
            view.Sources.push_back(
                {module->History, UnitName(*module), {false, false, false, false}});
            source = &view.Sources.back();
        }
        for (std::size_t c = 0; c < 4; ++c) {
            source->Channels[c] = source->Channels[c] || ReportsTessel(*module, c, key);
        }
    }
    return view;
}
