/*
 * Keeps one tab per index across the parallel Labels, Pages and Items vectors, with m_selection as
 * the strip's selection, CurSel as the index last asked for and ShownPage as the page in view.
 * Each change the window must draw reaches SystemView::TabsChanged through Changed; EraseTab does
 * not notify, so its callers do.
 */
#include "system/CibTabCtrl.h"

#include "system/SystemView.h"

#include <cstddef>
#include <set>
#include <stdexcept>

// Silent until SetView gave a view.
void CibTabCtrl::Changed() {
    if (m_view != nullptr) {
        m_view->TabsChanged();
    }
}

void CibTabCtrl::AddPage(const std::string& label, CLumatrelDlg* page, int image) {
    Labels.push_back(label);
    Pages.push_back(page);
    Items.push_back({label, image});
    Changed();
}

void CibTabCtrl::SelectPage(int index) {
    // CurSel takes any index, even an invalid one; an index outside the tabs leaves m_selection as
    // it was and shows no page. With three tabs, SelectPage(5) gives CurSel 5 and ShownPage -1.
    ShownPage = -1;
    CurSel = index;
    if (index >= 0 && index < GetCount()) {
        m_selection = index;
        ShownPage = index;
    }
    Changed();
}

void CibTabCtrl::OnSelChange(int index) {
    SelectPage(index);
}

void CibTabCtrl::EraseTab(int index) {
    const auto at = static_cast<std::ptrdiff_t>(index);
    Pages.erase(Pages.begin() + at);
    Labels.erase(Labels.begin() + at);
    Items.erase(Items.begin() + at);
    // Indices above the erased tab shift down by one: with the selection at 3, erasing tab 1
    // leaves it at 2.
    if (m_selection == index) {
        m_selection = -1;
    } else if (m_selection > index) {
        --m_selection;
    }
    if (ShownPage == index) {
        ShownPage = -1;
    } else if (ShownPage > index) {
        --ShownPage;
    }
}

int CibTabCtrl::RemoveSelectedPage() {
    const int selected = m_selection;
    if (selected >= 0 && selected < GetCount()) {
        EraseTab(selected);
    }
    // Also the only notification for the removal; with no tabs left it shows no page.
    SelectPage(0);
    return selected;
}

void CibTabCtrl::RemovePage(int index) {
    if (index < 0 || index >= GetCount()) {
        throw std::invalid_argument("no tab at this index");
    }
    EraseTab(index);
    Changed();
}

void CibTabCtrl::SetItem(int index, const std::string& text, int image) {
    if (index >= 0 && index < GetCount()) {
        Items[static_cast<std::size_t>(index)] = {text, image};
        Changed();
    }
}

int CibTabCtrl::NextUnitNumber() const {
    std::set<long> taken;
    for (const std::string& label : Labels) {
        const std::size_t at = label.find("No.");
        if (at == std::string::npos) {
            continue;
        }
        // The digits after "No.", bounded so that a long run of them cannot overflow.
        long number = 0;
        bool any = false;
        for (std::size_t i = at + 3; i < label.size() && label[i] >= '0' && label[i] <= '9'; ++i) {
            any = true;
            if (number < 1000000) {
                number = number * 10 + (label[i] - '0');
            }
        }
        if (any) {
            taken.insert(number);
        }
    }
    // Only the first "No." of each label counts. Labels "No.1" and "No.3" give 2.
    int next = 1;
    while (taken.count(next) != 0) {
        ++next;
    }
    return next;
}
