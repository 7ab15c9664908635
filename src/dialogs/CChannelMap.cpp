/*
 * Keeps four module-count lists. OnApply packs their selections into one code and checks it
 * against kAcceptedCodes. On a match it stores the counts in Chosen and sets Result to 1, which
 * DoModal needs before OK closes the dialog.
 */
#include "dialogs/CChannelMap.h"

#include "dialogs/ModalDialog.h"
#include "platform/Prompter.h"

#include <algorithm>
#include <string>

namespace {

// Channel A may drive up to four modules, D only one.
constexpr std::array<int, 4> kItemCounts = {5, 4, 3, 2};

} // namespace

CChannelMap::CChannelMap(const ChannelCounts& current, Prompter& prompter)
    : m_current(current), m_prompter(prompter) {}

int CChannelMap::DoModal(SetupDialogRunner& runner) {
    // The runner closes with OK only after "Apply" accepted.
    return RunSetupDialog(
        *this, runner,
        [this] {
            OnInitDialog();
            return true;
        },
        [this] { return Result == 1; });
}

void CChannelMap::OnInitDialog() {
    Result = 0;
    for (std::size_t c = 0; c < 4; ++c) {
        DropDownList& list = ChannelLists[c];
        list.Entries.clear();
        for (int n = 0; n < kItemCounts[c]; ++n) {
            list.Entries.push_back(std::to_string(n));
        }
        const std::int32_t modules = m_current.ModulesPerChannel[c];
        // A stored count outside the list's range, such as 5 for channel A, leaves the list
        // unselected (-1), and Apply then refuses it.
        list.Selection = modules >= 0 && modules < kItemCounts[c] ? modules : -1;
    }
}

void CChannelMap::OnClear() {
    for (DropDownList& list : ChannelLists) {
        // All zeros packs to 0x0000, which the table lacks, so Apply refuses until some channel is
        // raised above 0.
        list.Selection = 0;
    }
}

bool CChannelMap::IsAccepted(const std::array<int, 4>& modules) {
    std::int32_t code = 0;
    for (std::size_t c = 0; c < 4; ++c) {
        // An unselected list (-1) fails this check.
        if (modules[c] < 0 || modules[c] >= kItemCounts[c]) {
            return false;
        }
        // Each count becomes one hexadecimal digit, A the highest: counts 2, 0, 1, 0 give 0x2010.
        code = code * 16 + modules[c];
    }
    return std::find(kAcceptedCodes.begin(), kAcceptedCodes.end(), code) != kAcceptedCodes.end();
}

bool CChannelMap::OnApply() {
    std::array<int, 4> modules{};
    for (std::size_t c = 0; c < 4; ++c) {
        modules[c] = ChannelLists[c].Selection;
    }
    if (!IsAccepted(modules)) {
        m_prompter.ShowMessage(RefusalText);
        return false;
    }
    ChannelCounts chosen;
    for (std::size_t c = 0; c < 4; ++c) {
        chosen.ModulesPerChannel[c] = modules[c];
    }
    Chosen = chosen;
    Result = 1;
    return true;
}

void CChannelMap::OnCancel() {
    Result = 2;
}
