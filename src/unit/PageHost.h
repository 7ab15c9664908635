#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CLumatrelDlg;
class ReadingHistory;

// What a unit page asks of the window that holds it in a tab: the view mode, its tab's title,
// the module key table, the pages that share its link or history, and the few commands of the
// window its keys reach. The system window is the host; a page without one (the command-line
// front end's) leaves all of this out.
class PageHost {
public:
    virtual ~PageHost() = default;

    // 0 the unit view ("RKM5 View"), 1 the module view ("Tessel View").
    virtual int CurrentViewMode() const = 0;
    // What the front end is told of a page, when there is a front end: F7 places page at the
    // tab strip; readings went into history (or a gap was marked in it); "Show trends" on page.
    virtual void PlacePageAtTabStrip(CLumatrelDlg& page) = 0;
    virtual void ReadingsRecorded(const ReadingHistory& history) = 0;
    virtual void ShowTrends(CLumatrelDlg& page) = 0;

    // --- The tabs
    // The position of page among the pages in the tabs, -1 when no tab holds it.
    virtual int TabOf(const CLumatrelDlg& page) const = 0;
    // The page in the tab at position, null for none.
    virtual CLumatrelDlg* PageInTab(int position) const = 0;
    // The label page's tab was added with ("RKM5 No.3\nTesselSerNr:"), "" for none.
    virtual std::string TabLabelOf(const CLumatrelDlg& page) const = 0;
    // Every page but page that may share its link or its history: those in the tabs and, in
    // the module view, the unit pages behind them.
    virtual std::vector<CLumatrelDlg*> OtherPages(const CLumatrelDlg& page) const = 0;
    // Titles the selected tab; unless suffixFlag is -1, "No.<position>\nTesselSerNr:" follows.
    virtual void SetTabTitle(const std::string& text, int image, int suffixFlag) = 0;
    // Titles the tab at index the same way, whichever tab is selected.
    virtual void SetTabTitleAt(int index, const std::string& text, int image, int suffixFlag) = 0;
    struct TabItem {
        std::string Title;
        int Image = 0;
    };
    // The selected tab's title and image; none when no tab is selected.
    virtual std::optional<TabItem> SelectedTabItem() const = 0;

    // --- The module key table, one for all units
    virtual void RegisterModuleKey(std::int32_t key) = 0;
    virtual void ReleaseModuleKey(std::int32_t key) = 0;

    // --- Pages that share a link
    // page is about to give its link up: every other page holding it lets go first.
    virtual void ForgetSharedLink(const CLumatrelDlg& page) = 0;
    // page is losing its link: the pages sharing it keep the serial number the unit reported.
    virtual void KeepReportedSerNrOfSharers(const CLumatrelDlg& page) = 0;

    // --- The module view
    // Channel n (1 to 4) of the selected page, whose Tessel serial number is key, was just
    // sent a new current, or was just switched: the rest of its module follows.
    virtual void PropagateChannelCurrent(std::int32_t key, int n) = 0;
    virtual void PropagateChannelSwitch(std::int32_t key, int n) = 0;
    // One unit's error state as its error monitoring read it.
    virtual void ErrorSummaryReport(std::int32_t code, const std::string& text,
                                    const std::string& serNr, std::int32_t tesselGroupSerNr) = 0;

    // --- Lost and chosen links
    // page lost its link, which lostText tells: true when the host takes care of it (tries
    // it again), so that no message box is shown.
    virtual bool ConnectionLost(CLumatrelDlg& page, const std::string& lostText) {
        (void)page;
        (void)lostText;
        return false;
    }
    // page is about to connect or disconnect.
    virtual void LinkChosen(CLumatrelDlg& page) { (void)page; }

    // --- The window's commands that a page's keys reach
    virtual void AddUnit() = 0;
    virtual void RemoveUnit() = 0;
    virtual void LoadConfiguration() = 0;
    virtual void SaveConfiguration() = 0;
};
