/*
 * Builds the system window's units from an INI configuration and writes them back. Loading reads
 * Count_RKM5 (capped at kMaxUnits), clears every tab and page through RemoveAllUnits, then has
 * LoadUnit give each unit in turn a new page, a tab and its three sections. Saving loads the
 * existing file, rewrites the General keys and each unit's sections, drops the sections of units
 * that are gone, and keeps any sections it does not recognise. Paths come from the window's
 * services when they are set, otherwise from the platform defaults.
 */
#include "system/CTabDlg.h"

#include "link/CRkmio.h"
#include "platform/Format.h"
#include "platform/IniFile.h"
#include "platform/ProfilePaths.h"
#include "platform/Prompter.h"
#include "platform/Trace.h"
#include "platform/UserProfile.h"
#include "unit/CLumatrelDlg.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <set>
#include <string_view>

// Saving, loading and restoring configurations. A save edits the file's image key by key and
// replaces the file once, so that an interrupted save leaves the previous file whole.

namespace {

constexpr const char* kGeneral = "General";
constexpr const char* kIniFilter = "INI-Files|*.*||";
constexpr const char* kIniExtension = "ini";

// A directory at the path counts as existing too, since only the success of stat is checked.
bool PathExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Only A to Z are folded, so name comparison does not depend on the locale.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

// The unit number of a unit's section name, as the program forms it ("interface_Rkm5_3"), or
// -1 for any other name.
int UnitNumberOfSection(const std::string& name) {
    // The digits after the last underscore: the size check allows at most nine of them, so n
    // cannot overflow an int; "interface_Rkm5_3" gives 3, while "x_" and "x_1a" give -1.
    const std::size_t underscore = name.rfind('_');
    if (underscore == std::string::npos || underscore + 1 >= name.size() ||
        name.size() - underscore > 10) {
        return -1;
    }
    int n = 0;
    for (std::size_t i = underscore + 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return -1;
        }
        n = n * 10 + (name[i] - '0');
    }
    // The digits alone are not enough: the whole name must equal one of the page's own section
    // names for n, compared without case, so "other_3" still gives -1.
    for (const std::string& own :
         {CLumatrelDlg::InterfaceSection(n), CLumatrelDlg::CommandListSection(n),
          CLumatrelDlg::ChannelMapSection(n)}) {
        if (SameName(own, name)) {
            return n;
        }
    }
    return -1;
}

} // namespace

std::string CTabDlg::ConfigurationFolderPath() const {
    std::string folder = !m_services.configurationFolder.empty() ? m_services.configurationFolder
                                                                 : ConfigurationFolder();
    // Callers append file names directly, so the folder always ends in '/'.
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

std::string CTabDlg::LastConfigFilePath() const {
    return ConfigurationFolderPath() + "LastConfig.ini";
}

std::string CTabDlg::ProfileFilePath() const {
    return !m_services.profilePath.empty() ? m_services.profilePath : UserProfilePath();
}

// Only the check mark and the member change here; the profile is written when SaveConfiguration
// calls WriteStartWithLastConfig.
void CTabDlg::ToggleStartWithLastConfig() {
    if (Controls.StartWithLastConfigChecked) {
        Controls.StartWithLastConfigChecked = false;
        StartWithLastConfig = 0;
    } else {
        Controls.StartWithLastConfigChecked = true;
        StartWithLastConfig = 1;
    }
    Refresh();
}

void CTabDlg::ReadStartWithLastConfig() {
    StartWithLastConfig = ::ReadStartWithLastConfig(ProfileFilePath());
}

void CTabDlg::WriteStartWithLastConfig() {
    std::string error;
    // A failed write is only traced; the operator is not told.
    if (!::WriteStartWithLastConfig(ProfileFilePath(), StartWithLastConfig, &error)) {
        Trace("StartWithLastConfig not stored: " + error + "\n");
    }
}

void CTabDlg::ReadStartupSettings(CLumatrelDlg& page, int n, const std::string& path) {
    // A missing last configuration reads as an empty one: the page takes the file's defaults,
    // no interface, port or address, so that a first save stores none it was never given.
    IniFile file;
    file.Load(path);
    page.ReadInterfaceSettings(n, file);
}

void CTabDlg::LoadConfigurationImage(IniFile& file, const std::string& path) {
    if (!file.Load(path)) {
        ShowMessage(Format("configuration could not be read: %s\n%s", path.c_str(),
                           file.LastError().c_str()));
        return;
    }
    // Only the program's own sections make a configuration; a file of other sections alone
    // would load as one default unit without a word.
    const std::vector<std::string> names = file.SectionNames();
    // One General or unit section is enough; a file of foreign sections only gets the message, and
    // loading still goes on with the defaults.
    const bool ours = std::any_of(names.begin(), names.end(), [](const std::string& name) {
        return SameName(name, kGeneral) || UnitNumberOfSection(name) >= 0;
    });
    if (!ours) {
        ShowMessage(Format("no configuration found in %s", path.c_str()));
    }
}

int CTabDlg::ConfiguredUnitCount(const IniFile& file) {
    std::string refusal;
    // A missing key gives 1, so a file without General loads one default unit; whatever ReadInt
    // puts in refusal is shown, and count is used anyway.
    const std::int32_t count = file.ReadInt(kGeneral, "Count_RKM5", 1, 0,
                                            std::numeric_limits<std::int32_t>::max(), refusal);
    if (!refusal.empty()) {
        ShowMessage(refusal);
    }
    // For example, 23 names units 21 to 23 and returns 20, while 21 uses the singular wording;
    // their sections survive a later save (see WriteConfigurationFile).
    if (count > kMaxUnits) {
        const std::string rest =
            count == kMaxUnits + 1
                ? Format("unit %d is not loaded and stays in the file as it is", kMaxUnits + 1)
                : Format("units %d to %d are not loaded and stay in the file as they are",
                         kMaxUnits + 1, static_cast<int>(count));
        ShowMessage(
            Format("the configuration holds %d RKM5 units, only the first %d are loaded; %s",
                   static_cast<int>(count), kMaxUnits, rest.c_str()));
        return kMaxUnits;
    }
    // A negative count loads no units.
    return std::max(count, 0);
}

void CTabDlg::RemoveAllUnits() {
    // Module pages go with the module view; what is left are the unit pages.
    if (ViewMode != 0) {
        ShowUnitView();
    }
    // Removing from the last tab down keeps the indices still to be removed valid.
    for (int i = TabCtrl.GetCount() - 1; i >= 0; --i) {
        TabCtrl.RemovePage(i);
    }
    Units.fill(nullptr);
    ViewUnits.fill(nullptr);
    UnitCount = 0;
    // A snapshot is needed because ReleaseUnusedPage deletes pages that m_pages owns; with Units
    // and ViewUnits emptied above, every page counts as unused.
    std::vector<CLumatrelDlg*> pages;
    pages.reserve(m_pages.size());
    for (const auto& page : m_pages) {
        pages.push_back(page.get());
    }
    for (CLumatrelDlg* page : pages) {
        ReleaseUnusedPage(page);
    }
}

void CTabDlg::LoadUnit(int n, const IniFile& file, bool trace) {
    // The tab's number comes from the tab strip, not from n.
    const int number = TabCtrl.NextUnitNumber();
    if (trace) {
        Trace(Format("create %d\n", n));
    }
    CLumatrelDlg* page = CreateUnitPage();
    if (trace) {
        Trace(Format("create fertig %d\n", n));
    }
    const std::string label = Format("RKM5 No.%d\nTesselSerNr:", number);
    if (trace) {
        Trace(label + "\n");
    }
    // Units and UnitCount are set before the tab is added and selected, and SystemWindow before
    // the sections are read; each section is read by the same index n.
    Units[static_cast<std::size_t>(n)] = page;
    UnitCount = n + 1;
    TabCtrl.AddPage(label, page, 0);
    if (trace) {
        Trace("set default\n");
    }
    TabCtrl.SelectPage(n);
    page->SystemWindow = this;
    page->ReadInterfaceSettings(n, file);
    page->ReadCommandList(n, file);
    page->ReadChannelMap(n, file);
    page->RefreshMenuAndToolbar();
}

void CTabDlg::LoadConfiguration() {
    // A link held by any page, in either view's list, blocks the load before the file dialog
    // opens.
    for (const auto& list : {Units, ViewUnits}) {
        for (const CLumatrelDlg* page : list) {
            if (page != nullptr && page->Link != nullptr) {
                ShowMessage("Load only possible if all connections are closed");
                return;
            }
        }
    }
    FileDialogRequest request;
    request.Title = "Select IniFile to Open Config";
    request.Filter = kIniFilter;
    request.DefaultExtension = kIniExtension;
    request.FileName = "tl2.ini";
    request.InitialFolder = ConfigurationFolderPath();
    const std::optional<std::string> chosen = m_services.prompter.AskOpenFileName(request);
    if (!chosen || chosen->empty()) {
        return;
    }

    IniFile file;
    LoadConfigurationImage(file, *chosen);
    // The file is counted before the current units go; a file that cannot be read still replaces
    // them, with one default unit, since Count_RKM5 then falls back to 1.
    const int count = ConfiguredUnitCount(file);
    RemoveAllUnits();
    Refresh();
    // Refreshing after each unit lets the window show the units as they are built.
    for (int n = 0; n < count; ++n) {
        LoadUnit(n, file, true);
        Refresh();
    }
    ConfigLoaded = true;
    SyncViewUnits();
}

void CTabDlg::ReadConfigurationFile(const std::string& path) {
    if (!path.empty()) {
        IniFile file;
        LoadConfigurationImage(file, path);
        const int count = ConfiguredUnitCount(file);
        // ConfigViewMode only records the file's view; the view itself is not switched here.
        ActualTab = file.ReadInt(kGeneral, "ActualTab", 0);
        ConfigViewMode = file.ReadInt(kGeneral, "modeView", 0);
        RemoveAllUnits();
        for (int n = 0; n < count; ++n) {
            LoadUnit(n, file, false);
        }
    }
    SyncViewUnits();
    // A tab the file names that is not there selects the first.
    if (ActualTab < 0 || ActualTab >= TabCtrl.GetCount()) {
        ActualTab = 0;
    }
    // With 3 tabs, a stored ActualTab of 5 selects tab 0.
    TabCtrl.SelectPage(ActualTab);
    Refresh();
}

void CTabDlg::LoadLastConfiguration() {
    const std::string path = LastConfigFilePath();
    // Checking first leaves the current units untouched when there is no last configuration;
    // SwitchOffAll turns the LEDs off and gives the links up before the pages are removed.
    if (!PathExists(path)) {
        ShowMessage("no last Config saved");
        return;
    }
    SwitchOffAll();
    RemoveAllUnits();
    ReadConfigurationFile(path);
    ConfigLoaded = true;
}

void CTabDlg::SaveConfiguration() {
    const std::string folder = ConfigurationFolderPath();
    std::string path;
    if (SaveToLastConfig) {
        const CLumatrelDlg* first = Units[0];
        const bool firstOpen = first != nullptr && first->Link != nullptr && first->Link->IsOpen();
        // The question comes only when a first unit exists, its link is not open and no
        // configuration was loaded; No still stores the StartWithLastConfig flag.
        if (first != nullptr && !firstOpen && !ConfigLoaded &&
            !m_services.prompter.AskYesNo("no interface opened, save last config anyway?")) {
            WriteStartWithLastConfig();
            return;
        }
        // A folder that cannot be made shows when the file cannot be written into it.
        CreateFolders(folder);
        path = folder + "LastConfig.ini";
    } else {
        FileDialogRequest request;
        request.Title = "Select IniFile to save Config";
        request.Filter = kIniFilter;
        request.DefaultExtension = kIniExtension;
        // A name the dialog can save under as it stands; a pattern there would become the
        // file's name.
        request.FileName = "Config.ini";
        // An empty initial folder leaves the choice to the dialog when the configuration folder
        // does not exist.
        request.InitialFolder = FolderExists(folder) ? folder : std::string();
        const std::optional<std::string> chosen = m_services.prompter.AskSaveFileName(request);
        if (!chosen || chosen->empty()) {
            return;
        }
        path = *chosen;
    }
    WriteStartWithLastConfig();
    WriteConfigurationFile(path);
}

void CTabDlg::WriteConfigurationFile(const std::string& path) {
    IniFile file;
    auto fail = [&] {
        ShowMessage(Format("configuration could not be saved: %s\n%s", path.c_str(),
                           file.LastError().c_str()));
    };
    if (!file.Load(path)) {
        fail();
        return;
    }
    // A file with no sections at all is new or empty.
    const bool hadSections = !file.SectionNames().empty();

    // modeView keeps the view the operator had, but the units are written from the unit view, so
    // the stored tab is 0 whenever the module view was on.
    file.WriteInt(kGeneral, "modeView", ViewMode);
    if (ViewMode == 1) {
        ShowUnitView();
        ActualTab = 0;
    }
    file.WriteInt(kGeneral, "ActualTab", ActualTab);
    std::int32_t oldCount = 0;
    if (hadSections) {
        // The old count is read before it is overwritten; a new file keeps 0, so no section is
        // removed from it.
        oldCount = file.ReadInt(kGeneral, "Count_RKM5", 0);
        file.WriteInt(kGeneral, "Count_RKM5", UnitCount);
    } else {
        file.WriteString(kGeneral, "Count_RKM5", Format("%d\n", static_cast<int>(UnitCount)));
    }

    // The sections of units the configuration no longer has; found by name, so that a huge
    // count in a damaged file costs nothing. Units past the limit were never loaded: their
    // sections stay as the file has them.
    const std::int32_t loadable = std::min<std::int32_t>(oldCount, kMaxUnits);
    // For example, old count 5 and UnitCount 3 remove the sections of units 3 and 4; old count 30
    // with UnitCount 20 removes nothing, and units 20 to 29 stay as the file has them.
    std::set<std::string> gone;
    for (const std::string& name : file.SectionNames()) {
        const int n = UnitNumberOfSection(name);
        if (n >= UnitCount && n < loadable) {
            gone.insert(name);
        }
    }
    for (const std::string& name : gone) {
        file.RemoveSection(name);
    }

    // The clamp keeps n within Units; the last argument tells the page whether its section is
    // absent from the image.
    const int count = std::clamp(UnitCount, 0, kMaxUnits);
    for (int n = 0; n < count; ++n) {
        if (CLumatrelDlg* page = Units[static_cast<std::size_t>(n)]) {
            page->WriteInterfaceSettings(n, file,
                                         !file.HasSection(CLumatrelDlg::InterfaceSection(n)));
        }
    }
    for (int n = 0; n < count; ++n) {
        if (CLumatrelDlg* page = Units[static_cast<std::size_t>(n)]) {
            page->WriteCommandList(n, file, !file.HasSection(CLumatrelDlg::CommandListSection(n)));
        }
    }
    for (int n = 0; n < count; ++n) {
        if (CLumatrelDlg* page = Units[static_cast<std::size_t>(n)]) {
            page->WriteChannelMap(n, file, !file.HasSection(CLumatrelDlg::ChannelMapSection(n)));
        }
    }
    // The hook is installed only when one is set; if Save then reports failure, the operator sees
    // the same message as for any failed write.
    if (BeforeConfigurationReplace) {
        file.SetBeforeReplaceHook(BeforeConfigurationReplace);
    }
    if (!file.Save()) {
        fail();
        return;
    }
    // The note is set only after the file has been replaced.
    ShowSavedNote("Configuration saved to " + path);
}
