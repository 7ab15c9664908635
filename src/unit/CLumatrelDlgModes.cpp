/*
 * Handles the operator's choice among four operating modes. A number outside 0 to 3 or a mode
 * already checked is ignored; otherwise a yes/no prompt confirms the choice, the marks and mode
 * text are updated, and the mode command is sent. ShowOperatingMode rebuilds the marks from the
 * stored OperatingMode.
 */
#include "unit/CLumatrelDlg.h"

#include "platform/Prompter.h"
#include "protocol/Commands.h"
#include "unit/OperatingModes.h"

#include <cstddef>

namespace {

bool IsModeNumber(std::int32_t mode) {
    return mode >= 0 && mode <= 3;
}

} // namespace

void CLumatrelDlg::ChooseOperatingMode(std::int32_t mode) {
    if (!IsModeNumber(mode)) {
        return;
    }
    const OperatingModeItem& item = OperatingModeItemFor(mode);
    bool& checked = Controls.OperatingModeChecked[static_cast<std::size_t>(mode)];
    if (checked) {
        return;
    }
    // The mark is set before asking; a "no" clears it again and refreshes the view, so the earlier
    // mode's mark stays.
    checked = true;
    if (!m_services.prompter.AskYesNo(item.Question)) {
        checked = false;
        if (m_view != nullptr) {
            m_view->Refresh();
        }
        return;
    }
    // Clearing all four marks and then setting this one leaves exactly one mode checked.
    Controls.OperatingModeChecked.fill(false);
    checked = true;
    OperatingModeText = item.ModeText;
    // The new mode is on screen before the command goes out.
    ShowEntries();
    if (m_view != nullptr) {
        m_view->RedrawNow();
    }
    SendOperatingMode(mode);
}

void CLumatrelDlg::SendOperatingMode(std::int32_t mode) {
    // The mode is stored even with no link, so ShowOperatingMode shows it although no command went
    // out.
    OperatingMode = mode;
    if (Link == nullptr) {
        AppendLog("++ Error: No host connection to RKM5 device active.", 0);
        return;
    }
    SendLogged(ModeCommand(mode), AfterSend::Nothing);
}

void CLumatrelDlg::ShowOperatingMode() {
    const OperatingModeItem& item = OperatingModeItemFor(OperatingMode);
    Controls.OperatingModeChecked.fill(false);
    Controls.OperatingModeChecked[static_cast<std::size_t>(item.Mode)] = true;
    OperatingModeText = item.ModeText;
    Controls.OperatingMode = OperatingModeText;
}
