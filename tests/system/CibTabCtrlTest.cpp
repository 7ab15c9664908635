/*
 * Tests for the CibTabCtrl tab strip that holds one tab per unit page. NextUnitNumber is derived
 * from the labels kept in Labels, not from the titles shown in Items, so a retitled tab still
 * holds its number. Every change of selection, whether from SelectPage, OnSelChange or a removal,
 * must move CurSel, GetCurSel and ShownPage together. Pages come from FakePage, and only their
 * addresses are compared; tests that only need labels add null pages.
 */
#include "system/CibTabCtrl.h"
#include "support/Fakes.h"
#include "support/SystemRig.h"
#include "unit/CLumatrelDlg.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Builds a label in the form a new unit tab carries; Label(2) gives "RKM5 No.2\nTesselSerNr:", and
// the number after "No." is what reserves a unit number.
std::string Label(int n) {
    return "RKM5 No." + std::to_string(n) + "\nTesselSerNr:";
}

// Three pages the strips below show; only their addresses matter.
CLumatrelDlg* FakePage(int n) {
    // Both objects are static, so every call returns the same three addresses for the whole run,
    // which the comparison against FakePage(0) in RemovingTheSelectedTabSelectsTheFirst depends
    // on; fs is declared first because the pages are built from its Services().
    static FakeServices fs;
    static CLumatrelDlg pages[3] = {CLumatrelDlg(fs.Services()), CLumatrelDlg(fs.Services()),
                                    CLumatrelDlg(fs.Services())};
    // n must be 0, 1 or 2; nothing checks it.
    return &pages[n];
}

} // namespace

TEST(CibTabCtrl, NextUnitNumberIsTheLowestFreeOne) {
    struct Row {
        const char* name;
        std::vector<std::string> labels;
        int next;
    };
    // Each row lists labels and the number expected next: the lowest number from 1 up that no
    // label holds. With only Label(2), 1 is still free; the digits in the "huge number" row are
    // too many for an int, so that label reserves nothing and only Label(1) holds 1, giving 2.
    const std::vector<Row> rows = {
        {"no labels", {}, 1},
        {"a gap at 2", {Label(1), Label(3)}, 2},
        {"1 and 2 taken", {Label(1), Label(2)}, 3},
        {"order does not matter", {Label(3), Label(1), Label(2)}, 4},
        {"labels without a number", {"TCP:10001\nTesselSerNr:"}, 1},
        {"only 2 taken", {Label(2)}, 1},
        {"a huge number reserves nothing below", {"RKM5 No.99999999999999\n", Label(1)}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh strip for each row, so labels from one row never reserve numbers in the next.
        CibTabCtrl strip;
        for (const std::string& label : row.labels) {
            // A null page and image 0 are enough here, since only the label feeds NextUnitNumber.
            strip.AddPage(label, nullptr, 0);
        }
        EXPECT_EQ(strip.NextUnitNumber(), row.next);
    }
}

TEST(CibTabCtrl, ARetitledTabStillReservesItsNumber) {
    CibTabCtrl strip;
    strip.AddPage(Label(1), FakePage(0), 0);
    strip.AddPage(Label(2), FakePage(1), 0);
    strip.SelectPage(0);
    // The new title and image go into Items[0] while Labels[0] keeps Label(1), so 1 and 2 stay
    // reserved and the next number is 3.
    strip.SetItem(0, "TCP:10001\nTesselSerNr: 0201", 1);
    EXPECT_EQ(strip.Items[0].Title, "TCP:10001\nTesselSerNr: 0201");
    EXPECT_EQ(strip.Items[0].Image, 1);
    EXPECT_EQ(strip.Labels[0], Label(1));
    EXPECT_EQ(strip.NextUnitNumber(), 3);
}

TEST(CibTabCtrl, TheShownPageFollowsTheSelectionHoweverItChanged) {
    CibTabCtrl strip;
    for (int n = 0; n < 3; ++n) {
        strip.AddPage(Label(n + 1), FakePage(n), 0);
    }
    strip.SelectPage(0);
    EXPECT_EQ(strip.ShownPage, 0);
    // A click and the arrow keys both come as a changed selection.
    strip.OnSelChange(2);
    EXPECT_EQ(strip.GetCurSel(), 2);
    EXPECT_EQ(strip.CurSel, 2);
    EXPECT_EQ(strip.ShownPage, 2);
    // 7 is past the three tabs: the shown page becomes -1 while the selection stays on 2.
    strip.SelectPage(7);
    EXPECT_EQ(strip.ShownPage, -1);
    EXPECT_EQ(strip.GetCurSel(), 2);
}

TEST(CibTabCtrl, RemovingTheSelectedTabSelectsTheFirst) {
    CibTabCtrl strip;
    strip.AddPage(Label(1), FakePage(0), 0);
    strip.AddPage(Label(2), FakePage(1), 0);
    strip.SelectPage(1);
    // The return value is the index that was removed; afterwards the first remaining tab is
    // selected and shown.
    EXPECT_EQ(strip.RemoveSelectedPage(), 1);
    EXPECT_EQ(strip.Pages, std::vector<CLumatrelDlg*>{FakePage(0)});
    EXPECT_EQ(strip.GetCurSel(), 0);
    EXPECT_EQ(strip.ShownPage, 0);

    // Removing the last tab leaves no page shown, and one more call on the empty strip returns -1.
    EXPECT_EQ(strip.RemoveSelectedPage(), 0);
    EXPECT_EQ(strip.GetCount(), 0);
    EXPECT_EQ(strip.ShownPage, -1);
    EXPECT_EQ(strip.RemoveSelectedPage(), -1);
}

TEST(CibTabCtrl, RemovePageRejectsAnIndexOutsideTheTabs) {
    CibTabCtrl strip;
    strip.AddPage(Label(1), FakePage(0), 0);
    strip.AddPage(Label(2), FakePage(1), 0);
    strip.SelectPage(1);
    // Both 2, equal to the tab count, and -1 lie outside the tabs and throw; the valid removal
    // that follows shows the strip was left as it was.
    EXPECT_THROW(strip.RemovePage(2), std::invalid_argument);
    EXPECT_THROW(strip.RemovePage(-1), std::invalid_argument);
    // The tab below the selected one goes, so the selection moves from 1 down to 0 and stays on
    // the same tab.
    strip.RemovePage(0);
    EXPECT_EQ(strip.Labels, std::vector<std::string>{Label(2)});
    // The selected tab moved down with the removal.
    EXPECT_EQ(strip.GetCurSel(), 0);
}

TEST(CibTabCtrl, RetitlingATabByIndexLeavesTheSelectionAndTheShownPageAlone) {
    CibTabCtrl strip;
    RecordingSystemView view;
    strip.SetView(&view);
    strip.AddPage(Label(1), FakePage(0), 1);
    strip.AddPage(Label(2), FakePage(1), 1);
    strip.SelectPage(0);
    // Taken after setup, so the redraw counts below measure only the SetItem calls.
    const int changes = view.TabChanges;

    strip.SetItem(1, "NC:10002", 0);
    EXPECT_EQ(strip.Items[1].Title, "NC:10002");
    EXPECT_EQ(strip.Items[1].Image, 0);
    EXPECT_EQ(strip.Items[0].Title, Label(1));
    EXPECT_EQ(strip.GetCurSel(), 0);
    EXPECT_EQ(strip.CurSel, 0);
    EXPECT_EQ(strip.ShownPage, 0);
    // Exactly one redraw for the one retitle inside the tabs.
    EXPECT_EQ(view.TabChanges, changes + 1);

    // An index outside the tabs changes nothing and draws nothing anew.
    strip.SetItem(2, "NC:", 0);
    strip.SetItem(-1, "NC:", 0);
    EXPECT_EQ(strip.Items[0].Title, Label(1));
    EXPECT_EQ(strip.Items[1].Title, "NC:10002");
    // The count is unchanged, so neither out-of-range call redrew anything.
    EXPECT_EQ(view.TabChanges, changes + 1);
}
