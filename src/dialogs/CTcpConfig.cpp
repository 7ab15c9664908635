/*
 * Edits how a unit is reached over TCP. The constructor wires the discovery so each unit it
 * reports adds a line to FoundBox. OnInitDialog shows the address and runs the enquiry. The change
 * handlers keep a typed address, a host name and a list selection from standing together. OnOK
 * copies the current state into Chosen.
 */
#include "dialogs/CTcpConfig.h"

#include "dialogs/ModalDialog.h"
#include "platform/Format.h"
#include "platform/Numbers.h"
#include "platform/Prompter.h"
#include "platform/Trace.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The pieces of a text between dots, as many as there are; empty pieces count too.
std::vector<std::string> SplitAtDots(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        // With no further dot, npos as the length takes the rest, so "1.2." gives "1", "2" and an
        // empty last piece.
        parts.push_back(text.substr(start, dot == std::string::npos ? dot : dot - start));
        if (dot == std::string::npos) {
            return parts;
        }
        start = dot + 1;
    }
}

} // namespace

CTcpConfig::CTcpConfig(const TcpSettings& current, WaitHook* waits, std::string waitWho,
                       NetworkAdapterSource& adapters, Prompter& prompter,
                       std::uint16_t discoveryPort)
    : AddressText(current.IpAdr), ChosenSerNr(current.SerNr), m_discovery(adapters, discoveryPort),
      m_prompter(prompter) {
    // FoundLineOf and OnSelectUnit read a FoundBox line and the Found unit at the same index, so
    // these lines are expected to follow Found.
    m_discovery.OnListLine = [this](const std::string& line) { FoundBox.Entries.push_back(line); };
    // The enquiry is a wait on behalf of the page the dialog sets up.
    m_discovery.Waits().Attach(waits, std::move(waitWho));
    Trace(Format("ip starttcp(false):%s,%x\n", AddressText.c_str(),
                 static_cast<unsigned>(ManualAddress)));
}

int CTcpConfig::DoModal(SetupDialogRunner& runner) {
    // OK is taken here, after the runner closed the dialog; OnOK never refuses.
    return RunSetupDialog(
        *this, runner,
        [this] {
            OnInitDialog();
            return true;
        },
        [this] {
            OnOK();
            return true;
        },
        OtherAnswers::Returned);
}

bool CTcpConfig::ShowAddress(const std::string& text) {
    const std::vector<std::string> parts = SplitAtDots(text);
    if (parts.size() != 4) {
        return false;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        // Each piece is masked to its low eight bits, so "300" shows as 44.
        AddressFields[i] = ReadInteger(parts[i]) & 0xFF;
    }
    return true;
}

void CTcpConfig::ShowEntries() {
    HostNameEdit = HostNameText;
}

bool CTcpConfig::DiscoverUnits(FoundUnits& found, int listMode, std::string& report) {
    return m_discovery.DiscoverUnits(found, listMode, report);
}

void CTcpConfig::OnInitDialog() {
    if (!ShowAddress(AddressText)) {
        AddressFields = {127, 0, 0, 1};
    }
    ShowEntries();
    // Emptied first, since the enquiry appends its lines to FoundBox.
    FoundBox = DropDownList{};
    std::string report;
    if (DiscoverUnits(Found, 1, report)) {
        m_prompter.ShowMessage(report, MessageIcon::Error);
    }
    FoundBox.Selection = FoundLineOf(AddressText, ChosenSerNr);
    ShowEntries();
}

int CTcpConfig::FoundLineOf(const std::string& address, const std::string& serNr) const {
    // Bounded by both sizes, so the index is valid in Found and in FoundBox alike.
    const int lines = static_cast<int>(std::min(Found.size(), FoundBox.Entries.size()));
    for (int i = 0; i < lines; ++i) {
        const FoundUnit& unit = Found[static_cast<std::size_t>(i)];
        // A unit's address is compared only up to its first carriage return.
        if (unit.Address.substr(0, unit.Address.find('\r')) == address && unit.SerNr == serNr) {
            return i;
        }
    }
    return -1;
}

void CTcpConfig::OnSelectUnit() {
    const int selected = FoundBox.Selection;
    if (selected < 0 || selected >= static_cast<int>(Found.size())) {
        return;
    }
    const FoundUnit& unit = Found[static_cast<std::size_t>(selected)];
    AddressText = unit.Address.substr(0, unit.Address.find('\r'));
    ChosenSerNr = unit.SerNr;
    // If the unit's address is not four dotted pieces, the fields keep their old numbers.
    ShowAddress(AddressText);
}

void CTcpConfig::OnAddressChanged() {
    // Typing in the fields replaces any host name and marks the address as typed.
    AddressText = Format("%d.%d.%d.%d", AddressFields[0], AddressFields[1], AddressFields[2],
                         AddressFields[3]);
    HostNameText = "";
    ManualAddress = true;
    FoundBox.Selection = -1;
    Trace(Format("ip changefieldip(true:%s,%x\n", AddressText.c_str(),
                 static_cast<unsigned>(ManualAddress)));
    ShowEntries();
}

void CTcpConfig::OnHostNameChanged() {
    HostNameText = HostNameEdit;
    AddressText = "";
    // The host name now stands alone: the address text is empty and the fields are zeroed.
    AddressFields = {0, 0, 0, 0};
    FoundBox.Selection = -1;
    ShowEntries();
}

void CTcpConfig::OnOK() {
    HostNameText = HostNameEdit;
    Chosen = TcpSettings{AddressText, ChosenSerNr, HostNameText, ManualAddress, Port};
    Trace(Format("clickok:%s,%x\n", AddressText.c_str(), static_cast<unsigned>(ManualAddress)));
    Result = 1;
}

void CTcpConfig::OnCancel() {
    Result = 2;
}
