#pragma once

#include "dialogs/Crs232Config.h"
#include "protocol/UnitDiscovery.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class NetworkAdapterSource;
class Prompter;
class SetupDialogRunner;
class WaitHook;

// How a unit page reaches its unit over TCP.
struct TcpSettings {
    std::string IpAdr;
    std::string SerNr;
    std::string HostName;
    bool ManualIp = false; // the address was typed, not taken from a unit found
    std::int32_t IpPort = 23;

    bool operator==(const TcpSettings&) const = default;
};

// How a unit is reached over TCP: an address typed into the address field, a unit picked
// from those that answered the network enquiry, or a host name. OK keeps the choice in
// Chosen, for the page to take.
class CTcpConfig {
public:
    static constexpr const char* Caption = "TCP/IP configuration";

    // The dialog opens on current's address and serial number; the host name starts empty,
    // the address counts as not typed and the port is 23, whatever current holds, so an OK
    // chooses those unless the person changes them. The enquiry's waits are reported to waits
    // (null: nowhere) on behalf of waitWho, the page the dialog sets up.
    CTcpConfig(const TcpSettings& current, WaitHook* waits, std::string waitWho,
               NetworkAdapterSource& adapters, Prompter& prompter,
               std::uint16_t discoveryPort = UnitDiscovery::kEnquiryPort);

    // Opens the dialog through the runner: 1 OK, 2 Cancel, -1 the window could not be made;
    // any other answer of the runner is returned as it stands.
    int DoModal(SetupDialogRunner& runner);

    // Fills the address field and, by the enquiry, the list of units found. A line of the list
    // is selected only where it is the unit OK would take as things stand: the one with the
    // dialog's address and serial number, if it answered; otherwise none.
    void OnInitDialog();
    // The list's selection changed or the list got the focus.
    void OnSelectUnit();
    // The person changed a field of the address (AddressFields holds the new values); no unit
    // of the list stays selected.
    void OnAddressChanged();
    // The person changed the host name (HostNameEdit holds the new text); no unit of the list
    // stays selected.
    void OnHostNameChanged();
    void OnOK();
    void OnCancel();

    // The enquiry on every adapter; in list mode 1 each new unit also gets a line in FoundBox.
    bool DiscoverUnits(FoundUnits& found, int listMode, std::string& report);

    // Control state.
    std::array<int, 4> AddressFields = {127, 0, 0, 1};
    std::string HostNameEdit;
    DropDownList FoundBox;

    std::string AddressText;
    std::string ChosenSerNr;
    std::string HostNameText;
    bool ManualAddress = false;
    std::int32_t Port = 23;
    FoundUnits Found;
    // What OK last chose; empty until OK.
    std::optional<TcpSettings> Chosen;
    int Result = 0;

private:
    // Shows a text of four dot-separated numbers in the address field; false for any other.
    bool ShowAddress(const std::string& text);
    void ShowEntries();
    // The line of the unit found with this address and serial number, or -1.
    int FoundLineOf(const std::string& address, const std::string& serNr) const;

    UnitDiscovery m_discovery;
    Prompter& m_prompter;
};
