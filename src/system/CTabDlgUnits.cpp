/*
 * Manages the unit pages behind the tabs: adding and removing them, releasing pages that no list
 * holds any more, and running connect, disconnect, switch and report actions over the units in tab
 * order. VisitUnitsInTurn drives these actions, showing wait stages and allowing a stop between
 * units. Units holds the tab pages packed from index 0, with UnitCount entries, and ViewUnits
 * mirrors it in the unit view. Pages may share one link, so the page that closes it makes every
 * other holder forget it. A page is erased from m_pages only once neither array lists it.
 */
#include "system/CTabDlg.h"

#include "link/CRkmio.h"
#include "platform/Format.h"
#include "platform/Prompter.h"
#include "platform/ReplaceFile.h"
#include "platform/Trace.h"
#include "platform/WaitHook.h"
#include "system/AutoReconnect.h"
#include "system/CDlgGlobalCurrent.h"
#include "system/SystemView.h"
#include "unit/CLumatrelDlg.h"

#include <algorithm>
#include <unistd.h>

namespace {

// "systemInfoLog" becomes "systemInfoLog.txt"; a dot in a folder name does not count.
std::string WithTextExtension(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // The dot search starts after the last slash, so "a.b/log" becomes "a.b/log.txt" while
    // "a/log.csv" is returned unchanged.
    if (path.find('.', nameStart) == std::string::npos) {
        return path + ".txt";
    }
    return path;
}

} // namespace

void CTabDlg::SyncViewUnits() {
    ViewUnits = Units;
}

CLumatrelDlg* CTabDlg::AddUnitPage() {
    // Refusing a negative UnitCount or one at kMaxUnits keeps the index into Units inside the
    // array.
    if (TabCtrl.GetCount() >= kMaxUnits || UnitCount < 0 || UnitCount >= kMaxUnits) {
        ShowMessage("maximum RKM5 reached\nno more RKM5 can be added");
        return nullptr;
    }
    const int number = TabCtrl.NextUnitNumber();
    CLumatrelDlg* page = CreateUnitPage();
    // Units is kept packed, so the new page takes the slot just past the last unit.
    Units[static_cast<std::size_t>(UnitCount)] = page;
    TabCtrl.AddPage(Format("RKM5 No.%d\nTesselSerNr:", number), page, 0);
    TabCtrl.SelectPage(TabCtrl.GetCount() - 1);
    page->SystemWindow = this;
    page->RefreshMenuAndToolbar();
    ++UnitCount;
    return page;
}

void CTabDlg::AddUnit() {
    // In the module view ViewUnits keeps the unit pages the modules were built from, so it is
    // synced only in the unit view.
    if (AddUnitPage() != nullptr && ViewMode == 0) {
        SyncViewUnits();
    }
}

void CTabDlg::RemoveUnit() {
    Refresh();
    const int removed = TabCtrl.RemoveSelectedPage();
    // A negative index, or one past the units, means no unit page was behind the removed tab, so
    // nothing else changes.
    if (removed < 0 || removed >= UnitCount || removed >= kMaxUnits) {
        return;
    }
    CLumatrelDlg* page = Units[static_cast<std::size_t>(removed)];
    // Shifting later pages down keeps Units packed: removing index 1 of three moves page 2 to slot
    // 1, and the last slot is cleared.
    for (int i = removed; i + 1 < kMaxUnits; ++i) {
        Units[static_cast<std::size_t>(i)] = Units[static_cast<std::size_t>(i + 1)];
    }
    Units[kMaxUnits - 1] = nullptr;
    --UnitCount;
    if (ViewMode == 0) {
        SyncViewUnits();
    }
    // Releasing comes after the page has left Units and, in the unit view, ViewUnits; otherwise
    // ReleaseUnusedPage would find it still listed and keep it.
    ReleaseUnusedPage(page);
}

std::vector<CLumatrelDlg*> CTabDlg::PagesSharingLink(const CLumatrelDlg* page) const {
    std::vector<CLumatrelDlg*> sharers;
    if (page == nullptr || page->Link == nullptr) {
        return sharers;
    }
    // All three collections are searched, and the find check lists a page held in several of them
    // once; the page itself is never listed.
    auto consider = [&](CLumatrelDlg* other) {
        if (other != nullptr && other != page && other->Link == page->Link &&
            std::find(sharers.begin(), sharers.end(), other) == sharers.end()) {
            sharers.push_back(other);
        }
    };
    for (CLumatrelDlg* other : Units) {
        consider(other);
    }
    for (CLumatrelDlg* other : ViewUnits) {
        consider(other);
    }
    for (const auto& other : m_pages) {
        consider(other.get());
    }
    return sharers;
}

void CTabDlg::ForgetLink(CLumatrelDlg& page) {
    page.StopMonitorTimers();
    page.Link.reset();
    page.IsConnected = 0;
}

void CTabDlg::ReleaseUnusedPage(CLumatrelDlg* page) {
    // A page still listed in either array, or not held by m_pages, is left alone.
    if (page == nullptr || std::find(Units.begin(), Units.end(), page) != Units.end() ||
        std::find(ViewUnits.begin(), ViewUnits.end(), page) != ViewUnits.end()) {
        return;
    }
    const auto owned = std::find_if(m_pages.begin(), m_pages.end(),
                                    [page](const auto& p) { return p.get() == page; });
    if (owned == m_pages.end()) {
        return;
    }
    if (page->Link != nullptr) {
        // With sharers, the link stays open for them and this page only drops its hold; only a
        // sole holder switches off and disconnects.
        if (!PagesSharingLink(page).empty()) {
            // The link belongs to a page still in use.
            ForgetLink(*page);
        } else {
            page->SwitchOffAndDisconnect();
        }
    }
    // Clears every LogUnitPage pointing at this page, so none points at it once it is erased.
    for (const auto& other : m_pages) {
        if (other->LogUnitPage == page) {
            other->LogUnitPage = nullptr;
        }
    }
    m_reconnect->Forget(*page);
    if (m_view != nullptr) {
        m_view->PageReleased(*page);
    }
    // The page leaves m_pages last, after the reconnect helper and the view were told while it
    // still existed.
    m_pages.erase(owned);
}

void CTabDlg::SwitchOffAll() {
    std::vector<CLumatrelDlg*> pages;
    for (int i = 0; i < UnitCount && i < kMaxUnits; ++i) {
        if (Units[static_cast<std::size_t>(i)] != nullptr) {
            pages.push_back(Units[static_cast<std::size_t>(i)]);
        }
    }
    // In the module view ViewUnits holds the unit pages behind the module tabs, so they are
    // switched off too, each once.
    for (CLumatrelDlg* page : ViewUnits) {
        if (page != nullptr && std::find(pages.begin(), pages.end(), page) == pages.end()) {
            pages.push_back(page);
        }
    }
    for (CLumatrelDlg* page : pages) {
        // Sharers are found before switching off, because switching off may clear this page's
        // link, and then no page would match.
        const std::vector<CLumatrelDlg*> sharers = PagesSharingLink(page);
        page->SwitchOffAndDisconnect();
        for (CLumatrelDlg* other : sharers) {
            ForgetLink(*other);
        }
    }
}

void CTabDlg::ConnectAll() {
    if (!ConfigLoaded) {
        ShowMessage("no Config loaded --> no connect all possible");
        return;
    }
    // Connecting runs over the unit pages in the unit view; the module view is entered afterwards
    // only when the config asks for it.
    ShowUnitView();
    ActualTab = TabCtrl.GetCurSel();
    WaitStages stages(Waits());
    VisitUnitsInTurn(stages, "Connecting", [this](CLumatrelDlg& page, int position) {
        if (page.SelectedIf == "TCP") {
            page.ConnectTcp();
        } else if (page.SelectedIf == "RS232") {
            page.ConnectRs232();
        }
        page.SerNr = page.SerNrText;
        // ViewUnits gets the page at the same index it has in Units.
        ViewUnits[static_cast<std::size_t>(position)] = &page;
    });
    if (ConfigViewMode == 1) {
        EnterModuleView();
    }
    TabCtrl.SelectPage(ActualTab);
}

void CTabDlg::DisconnectAll() {
    ActualTab = TabCtrl.GetCurSel();
    WaitStages stages(Waits());
    const bool done = VisitUnitsInTurn(stages, "Disconnecting", [this](CLumatrelDlg& page, int) {
        // In the module view pages share links: the one that closes it makes the others
        // forget it, so that it is closed once.
        const std::vector<CLumatrelDlg*> sharers = PagesSharingLink(&page);
        if (page.SelectedIf == "TCP") {
            page.DisconnectTcp();
        } else if (page.SelectedIf == "RS232") {
            page.DisconnectRs232();
        } else {
            return;
        }
        // The others forget the link only when the disconnect actually cleared this page's link;
        // otherwise they keep it.
        if (page.Link == nullptr) {
            for (CLumatrelDlg* other : sharers) {
                ForgetLink(*other);
            }
        }
    });
    // The units still connected after a stop keep their module keys.
    if (done) {
        ChannelMap.ResetModuleKeys();
    }
    TabCtrl.SelectPage(ActualTab);
}

void CTabDlg::SwitchAllUnits(int state, bool restoreSelection) {
    const int remembered = TabCtrl.GetCurSel();
    WaitStages stages(Waits());
    VisitUnitsInTurn(stages, state == 1 ? "Switching on" : "Switching off",
                     [this, state](CLumatrelDlg& page, int) {
                         // In the module view only pages holding the master Tessel switch their
                         // channels.
                         if (ViewMode == 0 || page.HoldsMasterTessel) {
                             page.SwitchAllChannels(state);
                         }
                     });
    if (restoreSelection) {
        TabCtrl.SelectPage(remembered);
    }
}

void CTabDlg::SaveSystemInfo() {
    ActualTab = TabCtrl.GetCurSel();
    FileDialogRequest request;
    request.Filter = "*.txt|*.txt|All files(*.*)|*.*||";
    request.FileName = "systemInfoLog.txt";
    // The file is created anew: an existing one is emptied only once the operator agreed.
    request.OverwritePrompt = true;
    const std::optional<std::string> chosen = m_services.prompter.AskSaveFileName(request);
    if (!chosen) {
        return;
    }
    const std::string path = WithTextExtension(*chosen);
    // The report takes the old file's place only once every line of it reached the disk.
    StagedFile file;
    if (!file.Open(path)) {
        Trace(file.Error() + "\n");
        ShowMessage("logfile could not be opened");
        return;
    }
    // SystemInfoFile points at the staged stream only while the reports are written.
    SystemInfoFile = file.Stream();
    ReportEveryUnit(SystemInfoFile);
    SystemInfoFile = nullptr;
    ShowSavedNote("System information saved to " + path);
    // The pages keep no pointer to a closed file.
    for (int i = 0; i < UnitCount && i < kMaxUnits; ++i) {
        if (Units[static_cast<std::size_t>(i)] != nullptr) {
            Units[static_cast<std::size_t>(i)]->InfoFile = nullptr;
        }
    }
    if (!file.Commit()) {
        ShowMessage("logfile could not be written\n" + file.Error());
    }
}

void CTabDlg::ListSystemInfo() {
    // With no file, no page's AskLogFileName is changed before it reports.
    ReportEveryUnit(nullptr);
}

void CTabDlg::ReportEveryUnit(std::FILE* file) {
    WaitStages stages(Waits());
    VisitUnitsInTurn(stages, "Reporting", [file](CLumatrelDlg& page, int) {
        // Into a file, the report asks for no log file name.
        if (file != nullptr) {
            page.AskLogFileName = false;
        }
        page.ReportSystemInfo(file);
    });
}

bool CTabDlg::VisitUnitsInTurn(WaitStages& stages, const char* verb,
                               const std::function<void(CLumatrelDlg&, int)>& action) {
    // At most kMaxUnits slots are visited, and empty slots are skipped.
    const int count = std::min(UnitCount, kMaxUnits);
    for (int i = 0; i < count; ++i) {
        CLumatrelDlg* page = Units[static_cast<std::size_t>(i)];
        if (page == nullptr) {
            continue;
        }
        // A stop is checked only between units, never before index 0; returning false tells the
        // caller the run was cut short.
        if (i > 0 && stages.StopRequested()) {
            return false;
        }
        // Stages count from 1, so slot 2 of five units shows as 3 of 5.
        stages.Stage(verb, i + 1, count, page->WaitWho());
        TabCtrl.SelectPage(i);
        action(*page, i);
    }
    return true;
}

void CTabDlg::SetGlobalCurrent() {
    CDlgGlobalCurrent dialog(*this, m_services.prompter);
    dialog.DoModal(m_services.dialogs);
}

void CTabDlg::ShowManual() {
    std::string folder;
    std::vector<char> buffer(4096);
    // If the working folder cannot be read, folder stays empty and the path starts at the root
    // folder.
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
        folder = buffer.data();
    }
    const std::string path = folder + "/" + ManualFileName;
    // The manual in the working folder is tried first, then the installed one; the first that
    // opens for reading is handed to the prompter.
    for (const std::string& manual : {path, InstalledManualPath}) {
        if (std::FILE* file = std::fopen(manual.c_str(), "rb")) {
            std::fclose(file);
            m_services.prompter.OpenDocument(manual);
            return;
        }
    }
    ShowMessage(Format("Manual %s could not be opened, nor the installed manual %s", path.c_str(),
                       InstalledManualPath.c_str()));
}
