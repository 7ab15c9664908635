/*
 * Drives the system window. It owns every unit page it creates, lists them by tab position in
 * Units and ViewUnits, and turns menu items, toolbar buttons and keys into system commands.
 * Drawing and dialogs go to a SystemView when one is set and are skipped when none is. The
 * automatic reconnect is owned here and built with this window. OnInitDialog creates the pages
 * before anything reads Units, and the exit paths save, switch off and then end the modal loop.
 */
#include "system/CTabDlg.h"

#include "link/CRkmio.h"
#include "platform/Format.h"
#include "platform/ProfilePaths.h"
#include "platform/Prompter.h"
#include "platform/Trace.h"
#include "system/AutoReconnect.h"
#include "system/SystemView.h"
#include "unit/CLumatrelDlg.h"

#include <algorithm>

namespace {

// The order of the buttons here is the index that OnToolbarButton and ToolbarTooltip use. The on
// and off buttons send the RestoringSelection commands, which call SwitchAllUnits with true, as F5
// and F6 do; the menu items pass false.
SystemToolbar NewToolbar() {
    using C = SystemCommand;
    namespace I = SystemToolbarImage;
    return {{
        {C::AddUnit, I::AddUnit, "Add RKM5"},
        {C::RemoveUnit, I::RemoveUnit, "Remove RKM5"},
        {C::ConnectAll, I::ConnectAll, "Connect All"},
        {C::DisconnectAll, I::DisconnectAll, "Disconnect All"},
        {C::AllChannelsOnRestoringSelection, I::AllChannelsOn, "All channels On"},
        {C::AllChannelsOffRestoringSelection, I::AllChannelsOff, "All channels Off"},
        {C::UnitView, I::UnitView, "RKM5 View"},
        {C::ModuleView, I::ModuleView, "Tessel View"},
    }};
}

} // namespace

CTabDlg::CTabDlg(UnitServices services)
    : m_services(services), m_reconnect(std::make_unique<AutoReconnect>(*this, services.timers)) {
    // The toolbar is set here and again in OnInitDialog, so it is filled before the dialog starts.
    Controls.Toolbar = NewToolbar();
}

CTabDlg::~CTabDlg() {
    if (SystemInfoFile != nullptr) {
        std::fclose(SystemInfoFile);
    }
    // What the exit paths have not closed goes now: each shared link when the last of its
    // pages lets go of it.
    for (const auto& page : m_pages) {
        ForgetLink(*page);
    }
}

void CTabDlg::SetView(SystemView* view) {
    m_view = view;
    TabCtrl.SetView(view);
}

void CTabDlg::Refresh() {
    if (m_view != nullptr) {
        m_view->Refresh();
    }
}

void CTabDlg::PlacePageAtTabStrip(CLumatrelDlg& page) {
    if (m_view != nullptr) {
        m_view->PlacePageAtTabStrip(page);
    }
}

void CTabDlg::ReadingsRecorded(const ReadingHistory& history) {
    if (m_view != nullptr) {
        m_view->ReadingsRecorded(history);
    }
}

void CTabDlg::ShowTrends(CLumatrelDlg& page) {
    if (m_view != nullptr) {
        m_view->ShowTrends(page);
    }
}

void CTabDlg::ShowMessage(const std::string& text) {
    m_services.prompter.ShowMessage(text);
}

CLumatrelDlg* CTabDlg::CreateUnitPage() {
    // The pages are held in m_pages by unique_ptr, so the raw pointers handed out stay valid while
    // the vector grows.
    m_pages.push_back(std::make_unique<CLumatrelDlg>(m_services));
    CLumatrelDlg* page = m_pages.back().get();
    // The page is initialised before it is returned, so callers may read its settings at once.
    page->OnInitDialog();
    return page;
}

int CTabDlg::OnInitDialog() {
    ConfigLoaded = false;
    Controls.Toolbar = NewToolbar();
    SaveToLastConfig = false;
    ActualTab = 0;
    // Both position arrays are cleared first, so any slot past the pages made here stays null and
    // TabOf stops there.
    Units.fill(nullptr);
    ViewUnits.fill(nullptr);

    const std::string lastConfig = LastConfigFilePath();
    Trace(Format("ini:%s\n", lastConfig.c_str()));

    // UnitCount is clamped to the arrays' size and then set to the number of pages made, so later
    // loops can index Units by it.
    const int count = std::clamp(UnitCount, 0, kMaxUnits);
    int made = 0;
    for (int n = 0; n < count; ++n) {
        CLumatrelDlg* page = CreateUnitPage();
        // Settings are read by position n from the last configuration file before the tab is
        // added.
        ReadStartupSettings(*page, n, lastConfig);
        page->RefreshMenuAndToolbar();
        // Example: n 0 titles the first tab "RKM5 No.1" over "TesselSerNr:".
        TabCtrl.AddPage(Format("RKM5 No.%d\nTesselSerNr:", n + 1), page, 0);
        page->SystemWindow = this;
        Units[static_cast<std::size_t>(n)] = page;
        ++made;
    }
    UnitCount = made;

    ReadStartWithLastConfig();
    ReadReconnectAutomatically();
    // The last configuration is loaded only when the stored flag is set. Either way, the menu
    // check mirrors the flag.
    if (StartWithLastConfig != 0) {
        Controls.StartWithLastConfigChecked = true;
        LoadLastConfiguration();
    } else {
        Controls.StartWithLastConfigChecked = false;
    }
    Controls.UnitViewChecked = true;
    Controls.ModuleViewChecked = false;
    // The unit view is the one shown at start, so ViewUnits starts as a copy of Units.
    ViewUnits = Units;
    Refresh();
    return 1;
}

void CTabDlg::OnShowWindow() {
    // The tab a restored configuration named stays selected; otherwise ActualTab is 0.
    TabCtrl.SelectPage(ActualTab >= 0 && ActualTab < TabCtrl.GetCount() ? ActualTab : 0);
}

SystemMenuBar CTabDlg::MenuBarState() const {
    using C = SystemCommand;
    // Every item is enabled and is not a separator. Only the separator has C::None and an empty
    // text.
    auto item = [](C id, const char* text, bool checked = false) {
        return MenuItem<C>{id, text, false, checked, true};
    };
    const MenuItem<C> separator{C::None, "", true, false, true};
    SystemMenuBar bar;
    bar.Menus = {
        {"&File",
         {item(C::StartWithLastConfig, "S&tart with last configuration",
               Controls.StartWithLastConfigChecked),
          item(C::LoadConfiguration, "&Load configuration\tCtrl+L"),
          item(C::SaveConfiguration, "&Save configuration\tCtrl+S"), separator,
          item(C::SaveSystemInfo, "Save system &info to file"),
          item(C::ListSystemInfo, "List system info in Log &window"),
          item(C::ExitProgram, "E&xit")}},
        {"&System Control",
         {item(C::ConnectAll, "&Connect all\tCtrl+C"),
          item(C::DisconnectAll, "&Disconnect all\tCtrl+D"), separator,
          item(C::PublishToBroker, "&Publish to broker..."),
          item(C::ReconnectAutomatically, "Reconnect &lost units automatically",
               Controls.ReconnectChecked),
          separator, item(C::AddUnit, "&Add RKM5 unit\tCtrl+A"),
          item(C::RemoveUnit, "&Remove RKM5 unit\tCtrl+R")}},
        {"&Channels",
         {item(C::AllChannelsOn, "All channels o&n\tF5"),
          item(C::AllChannelsOff, "All channels o&ff\tF6"), separator,
          item(C::SetGlobalCurrent, "Set &global LED current")}},
        {"&View",
         {item(C::UnitView, "&RKM5 View", Controls.UnitViewChecked),
          item(C::ModuleView, "&Tessel View", Controls.ModuleViewChecked), separator,
          item(C::Overview, "&Overview"), item(C::PlantOverview, "&Plant overview")}},
        {"&?", {item(C::About, "&About"), item(C::Manual, "&Manual RKM5")}},
    };
    return bar;
}

void CTabDlg::OnMenuCommand(SystemCommand id) {
    switch (id) {
    case SystemCommand::StartWithLastConfig:
        ToggleStartWithLastConfig();
        break;
    case SystemCommand::LoadConfiguration:
        LoadConfiguration();
        break;
    case SystemCommand::SaveConfiguration:
        SaveConfiguration();
        break;
    case SystemCommand::SaveSystemInfo:
        SaveSystemInfo();
        break;
    case SystemCommand::ListSystemInfo:
        ListSystemInfo();
        break;
    case SystemCommand::ExitProgram:
        ExitProgram();
        break;
    case SystemCommand::ConnectAll:
        ConnectAll();
        break;
    case SystemCommand::DisconnectAll:
        DisconnectAll();
        break;
    case SystemCommand::PublishToBroker:
        // Commands that only open a view's dialog or window do nothing when no view is set.
        if (m_view != nullptr) {
            m_view->ShowPublishDialog();
        }
        break;
    case SystemCommand::ReconnectAutomatically:
        ToggleReconnectAutomatically();
        break;
    case SystemCommand::AddUnit:
        AddUnit();
        break;
    case SystemCommand::RemoveUnit:
        RemoveUnit();
        break;
    // The menu's on and off items pass false to SwitchAllUnits. The toolbar and the F5 and F6 keys
    // in OnKeyUp pass true.
    case SystemCommand::AllChannelsOn:
        SwitchAllUnits(1, false);
        break;
    case SystemCommand::AllChannelsOff:
        SwitchAllUnits(0, false);
        break;
    case SystemCommand::AllChannelsOnRestoringSelection:
        SwitchAllUnits(1, true);
        break;
    case SystemCommand::AllChannelsOffRestoringSelection:
        SwitchAllUnits(0, true);
        break;
    case SystemCommand::SetGlobalCurrent:
        SetGlobalCurrent();
        break;
    case SystemCommand::UnitView:
        ShowUnitView();
        break;
    case SystemCommand::ModuleView:
        ShowModuleView();
        break;
    case SystemCommand::Overview:
        if (m_view != nullptr) {
            m_view->ShowOverview();
        }
        break;
    case SystemCommand::PlantOverview:
        if (m_view != nullptr) {
            m_view->ShowPlantOverview();
        }
        break;
    case SystemCommand::About:
        if (m_view != nullptr) {
            m_view->ShowAbout();
        }
        break;
    case SystemCommand::Manual:
        ShowManual();
        break;
    case SystemCommand::None:
        break;
    }
}

void CTabDlg::OnToolbarButton(int index) {
    // An index outside the toolbar is ignored.
    if (index >= 0 && index < static_cast<int>(Controls.Toolbar.size())) {
        OnMenuCommand(Controls.Toolbar[static_cast<std::size_t>(index)].Id);
    }
}

std::string CTabDlg::ToolbarTooltip(int index) const {
    if (index >= 0 && index < static_cast<int>(Controls.Toolbar.size())) {
        return Controls.Toolbar[static_cast<std::size_t>(index)].Tooltip;
    }
    return "";
}

void CTabDlg::OnKeyUp(Key key, bool ctrl) {
    // F5 and F6 act with or without Ctrl. The letters act only with Ctrl.
    if (key == Key::F5) {
        SwitchAllUnits(1, true);
    } else if (key == Key::F6) {
        SwitchAllUnits(0, true);
    } else if (ctrl) {
        switch (key) {
        case Key::A:
            AddUnit();
            break;
        case Key::R:
            RemoveUnit();
            break;
        case Key::D:
            DisconnectAll();
            break;
        case Key::C:
            ConnectAll();
            break;
        // Ctrl+L and Ctrl+S are the File menu's keys; Ctrl+F loads as well.
        case Key::F:
        case Key::L:
            LoadConfiguration();
            break;
        case Key::S:
            SaveConfiguration();
            break;
        default:
            break;
        }
    }
}

void CTabDlg::EndModal(int result, bool exitProcess) {
    // The result and the exit flag are stored before the view is told, and are stored even when
    // there is no view.
    ModalResult = result;
    ExitProcessRequested = exitProcess;
    if (m_view != nullptr) {
        m_view->EndModal(result, exitProcess);
    }
}

void CTabDlg::OnExitButton() {
    // The selected tab is read into ActualTab and the save flag is set before SaveConfiguration,
    // and the units are switched off only after saving. OK ends with 1, Close and Exit end with 2,
    // and only Exit asks for the process to end.
    ActualTab = TabCtrl.GetCurSel();
    SaveToLastConfig = true;
    SaveConfiguration();
    SwitchOffAll();
    EndModal(1, false);
}

void CTabDlg::OnClose() {
    ActualTab = TabCtrl.GetCurSel();
    SaveToLastConfig = true;
    SaveConfiguration();
    SwitchOffAll();
    EndModal(2, false);
}

void CTabDlg::OnCancelButton() {
    // Cancel switches the units off without saving the configuration.
    SwitchOffAll();
    EndModal(2, false);
}

void CTabDlg::OnEscapeKey() {
    // Nothing happens when the operator answers no.
    if (m_services.prompter.AskYesNo(EscapeQuestion)) {
        OnCancelButton();
    }
}

void CTabDlg::ExitProgram() {
    ActualTab = TabCtrl.GetCurSel();
    SaveToLastConfig = true;
    SaveConfiguration();
    SwitchOffAll();
    EndModal(2, true);
}

void CTabDlg::SetTabTitle(const std::string& text, int image, int suffixFlag) {
    SetTabTitleAt(TabCtrl.GetCurSel(), text, image, suffixFlag);
}

void CTabDlg::SetTabTitleAt(int index, const std::string& text, int image, int suffixFlag) {
    std::string title = text;
    // Example: index 2 with any flag but -1 appends "No.3" and, on the next line, "TesselSerNr:".
    // A flag of -1 keeps the text as given.
    if (suffixFlag != -1) {
        title += Format("No.%d\nTesselSerNr:", index + 1);
    }
    TabCtrl.SetItem(index, title, image);
}

int CTabDlg::TabOf(const CLumatrelDlg& page) const {
    // The scan stops at the first null slot, so Units must be filled from position 0 without gaps
    // for a page to be found.
    for (int i = 0; i < kMaxUnits; ++i) {
        const CLumatrelDlg* unit = Units[static_cast<std::size_t>(i)];
        if (unit == nullptr) {
            break;
        }
        if (unit == &page) {
            return i;
        }
    }
    return -1;
}

CLumatrelDlg* CTabDlg::PageInTab(int position) const {
    // A position outside the array gives nullptr, and a position inside it may still hold nullptr.
    return position >= 0 && position < kMaxUnits ? Units[static_cast<std::size_t>(position)]
                                                 : nullptr;
}

std::string CTabDlg::TabLabelOf(const CLumatrelDlg& page) const {
    // Pages and Labels are walked side by side up to the end of the shorter list. A page that is
    // not found gives an empty label.
    for (std::size_t i = 0; i < TabCtrl.Pages.size() && i < TabCtrl.Labels.size(); ++i) {
        if (TabCtrl.Pages[i] == &page) {
            return TabCtrl.Labels[i];
        }
    }
    return {};
}

std::vector<CLumatrelDlg*> CTabDlg::OtherPages(const CLumatrelDlg& page) const {
    std::vector<CLumatrelDlg*> others;
    // Both arrays are searched, so a page listed in each appears twice, as every page does after
    // OnInitDialog copies Units into ViewUnits.
    for (const auto* list : {&Units, &ViewUnits}) {
        for (CLumatrelDlg* other : *list) {
            if (other != nullptr && other != &page) {
                others.push_back(other);
            }
        }
    }
    return others;
}

std::optional<PageHost::TabItem> CTabDlg::SelectedTabItem() const {
    const int selected = TabCtrl.GetCurSel();
    // No selection (-1), or a selection beyond the tab items, gives no item.
    if (selected < 0 || selected >= static_cast<int>(TabCtrl.Items.size())) {
        return std::nullopt;
    }
    const CibTabCtrl::Item& item = TabCtrl.Items[static_cast<std::size_t>(selected)];
    return TabItem{item.Title, item.Image};
}

// The error summary and the channel propagation of the module view: CTabDlgView.cpp.
