/*
 * Keeps the choice to reconnect lost units automatically in step across the dialog's check box,
 * the reconnect helper and the profile file. It also passes connection-loss and link-choice events
 * from unit pages on to that helper.
 */
#include "system/CTabDlg.h"

#include "platform/Prompter.h"
#include "platform/PublishProfile.h"
#include "system/AutoReconnect.h"
#include "unit/CLumatrelDlg.h"

void CTabDlg::ReadReconnectAutomatically() {
    Controls.ReconnectChecked = ReadReconnectLostUnits(ProfileFilePath());
    m_reconnect->SetEnabled(Controls.ReconnectChecked);
}

void CTabDlg::ToggleReconnectAutomatically() {
    Controls.ReconnectChecked = !Controls.ReconnectChecked;
    m_reconnect->SetEnabled(Controls.ReconnectChecked);
    std::string error;
    // The toggled choice stays in effect on the dialog and the helper even when writing it to the
    // profile fails.
    if (!WriteReconnectLostUnits(ProfileFilePath(), Controls.ReconnectChecked, &error)) {
        ShowMessage("The choice to reconnect lost units automatically could not be kept: " + error);
    }
    Refresh();
}

bool CTabDlg::ConnectionLost(CLumatrelDlg& page, const std::string& lostText) {
    return m_reconnect->Lost(page, lostText);
}

void CTabDlg::LinkChosen(CLumatrelDlg& page) {
    m_reconnect->Chosen(page);
}
