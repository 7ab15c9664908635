/*
 * Opens, identifies and closes a unit's link over RS232 or TCP, and keeps the page's tab, log and
 * shared module keys in step with that link. A connect first closes any link the page holds. It
 * then builds a serial or TCP link, attaches it to the wait reports under the name WaitWho builds,
 * and opens it; only after a successful open is the link stored in Link. Identification, channel
 * assignment, display refresh and monitoring follow, and IsConnected is set last. Closing runs the
 * other way: keys released, timers stopped, a pause, Close, then GiveUpLink. The configure methods
 * run the TCP and RS232 dialogs and copy what was chosen into the page's fields.
 */
#include "unit/CLumatrelDlg.h"

#include "dialogs/CTcpConfig.h"
#include "dialogs/Crs232Config.h"
#include "link/CRKM5Serio.h"
#include "link/CRKM5Tcpio.h"
#include "platform/Format.h"
#include "platform/Numbers.h"
#include "platform/Pause.h"
#include "platform/Trace.h"
#include "platform/WaitHook.h"
#include "unit/PageHost.h"

// Releases the module key of each non-empty channel serial number, the same keys ConnectedTabTitle
// registered; an empty text was never registered and is skipped.
void CLumatrelDlg::ReleaseChannelKeys() {
    // A module page's channels are copies: their unit page holds the keys.
    if (SystemWindow == nullptr || IsModulePage) {
        return;
    }
    for (const std::string& serial : TesselSerNrText) {
        if (!serial.empty()) {
            SystemWindow->ReleaseModuleKey(ReadInteger(serial));
        }
    }
}

void CLumatrelDlg::SetTabTitle(const std::string& text, int image, int suffixFlag) {
    if (SystemWindow != nullptr) {
        SystemWindow->SetTabTitle(text, image, suffixFlag);
    }
}

// Builds the name the wait reports show for this unit. The name part is the identified serial
// number, else a configured one, else the unit number read from the tab label. The interface part
// is the one in use or, before any connect, the selected one. For example, serial number 1234 over
// RS232 on COM1 gives RKM5 1234 (RS232 COM1); over TCP the port is appended after a colon unless
// it is 23.
std::string CLumatrelDlg::WaitWho() const {
    std::string name = "RKM5";
    if (!SerNrText.empty()) {
        name += " " + SerNrText;
    } else if (!SerNr.empty() && SerNr != NoSerialNumberText) {
        name += " " + SerNr;
    } else if (SystemWindow != nullptr) {
        // The unit number the tab was added with, "RKM5 No.3\n...".
        const std::string label = SystemWindow->TabLabelOf(*this);
        const std::size_t at = label.find("No.");
        if (at != std::string::npos) {
            // Reads the digits after No.; a number read as 0 or less adds nothing, leaving only
            // RKM5.
            const int number = ReadInteger(label.substr(at + 3));
            if (number > 0) {
                name += Format(" No.%d", number);
            }
        }
    }
    const std::string& kind = !UsedIf.empty() ? UsedIf : SelectedIf;
    if (kind == "TCP") {
        const std::string& address = !HostName.empty() ? HostName : IpAdr;
        return IpPort == 23 ? Format("%s (TCP %s)", name.c_str(), address.c_str())
                            : Format("%s (TCP %s:%d)", name.c_str(), address.c_str(), IpPort);
    }
    return Format("%s (RS232 %s)", name.c_str(), PortRs232.c_str());
}

// Renames the waits of whichever link is in use, so the serial number just learned shows in later
// wait reports; without a link nothing changes.
void CLumatrelDlg::RenameLinkWaits() {
    if (CRKM5Tcpio* tcp = TcpLink(); tcp != nullptr) {
        tcp->Waits().SetWho(WaitWho());
    } else if (CRKM5Serio* serial = SerialLink(); serial != nullptr) {
        serial->Waits().SetWho(WaitWho());
    }
}

void CLumatrelDlg::PauseBeforeClosing() {
    WaitReports(m_services.waits, WaitWho())
        .PauseFor(m_services.pause, "pause before closing", 3000);
}

// Does nothing without a link. The keys are released before Close so they are free when the next
// connect registers them again, and the monitor timers are stopped before the link is paused and
// closed.
void CLumatrelDlg::CloseExistingConnection() {
    if (Link == nullptr) {
        return;
    }
    ReleaseChannelKeys();
    AppendLog(">> Closing existing connection...", 0);
    StopMonitorTimers();
    AppendLog(">> Timer reading temperature and Voltage is stopped", 0);
    PauseBeforeClosing();
    Link->Close();
    GiveUpLink();
}

// Ends a connect whose open failed. IsConnected is always cleared, but the display, tab title and
// history gap are reset only when the page had a link or was marked connected before the attempt.
void CLumatrelDlg::EndFailedOpen(bool wasConnected, bool tcp) {
    IsConnected = 0;
    if (!wasConnected) {
        return;
    }
    ResetUnitDisplay();
    SetTabTitle(tcp ? "RKM5:" : "RKM5: ", 0, 0);
    History->MarkGap();
}

CRKM5Serio* CLumatrelDlg::SerialLink() const {
    return dynamic_cast<CRKM5Serio*>(Link.get());
}

CRKM5Tcpio* CLumatrelDlg::TcpLink() const {
    return dynamic_cast<CRKM5Tcpio*>(Link.get());
}

void CLumatrelDlg::GiveUpLink() {
    // In the module view other pages hold this link too: they let go of it first, so that
    // every one of them sees it gone at once and this page, the last, closes it.
    if (SystemWindow != nullptr && Link != nullptr) {
        SystemWindow->ForgetSharedLink(*this);
    }
    Link.reset();
}

bool CLumatrelDlg::IdentifyConnectedUnit() {
    // Cleared first so that, when identification fails, it stays empty rather than holding the
    // previous unit's number.
    IdentifiedSerNr.clear();
    IdentifyUnit();
    // A link lost on the way has been given up and the page reset, its tab marked "NC:": the
    // connect ends there, as it does when the run is stopping.
    if (CannotSend()) {
        return false;
    }
    // On success the serial number is kept, the link's waits are renamed with it, and every
    // channel's on/off state is marked unknown.
    IdentifiedSerNr = SerNrText;
    RenameLinkWaits();
    for (ChannelControls& ch : Controls.Channels) {
        ch.OnOffKnown = false;
    }
    return true;
}

// Fills SerNr from the identified serial number only when no real one is configured, that is when
// SerNr is empty or NoSerialNumberText; a configured number always stays.
void CLumatrelDlg::KeepReportedSerNr() {
    if (!SerNr.empty() && SerNr != NoSerialNumberText) {
        return;
    }
    if (!IdentifiedSerNr.empty()) {
        SerNr = IdentifiedSerNr;
    }
}

// Same precedence as KeepReportedSerNr, but SerNr is not changed: the configured number, else the
// identified one, which may be empty.
std::string CLumatrelDlg::UnitSerNr() const {
    if (!SerNr.empty() && SerNr != NoSerialNumberText) {
        return SerNr;
    }
    return IdentifiedSerNr;
}

// Builds the connected tab title and registers each non-empty channel serial number as a module
// key, updating TesselSerNr for those channels only. With interfaceName TCP:, SerNrText 1234 and
// channel texts 12, empty, 7, empty, the title is TCP:1234, a line break, then TesselSerNr:0012
// 0007. An empty first channel puts a space before the first number.
std::string CLumatrelDlg::ConnectedTabTitle(const char* interfaceName) {
    std::string title = interfaceName + SerNrText + "\nTesselSerNr:";
    for (std::size_t c = 0; c < 4; ++c) {
        if (TesselSerNrText[c].empty()) {
            continue;
        }
        TesselSerNr[c] = ReadInteger(TesselSerNrText[c]);
        title += Format(c == 0 ? "%04d" : " %04d", TesselSerNr[c]);
        if (SystemWindow != nullptr) {
            SystemWindow->RegisterModuleKey(TesselSerNr[c]);
        }
    }
    return title;
}

void CLumatrelDlg::ConnectRs232() {
    if (SystemWindow != nullptr) {
        SystemWindow->LinkChosen(*this);
    }
    LinkLost = false;
    AppendLog(">> Initiating connection to RKM5 via RS232 ...", 0);
    UsedIf = "RS232";
    // Taken before CloseExistingConnection empties Link, so a failed open can still tell whether
    // there was a connected display to reset.
    const bool wasConnected = Link != nullptr || IsConnected != 0;
    CloseExistingConnection();
    auto serial = std::make_shared<CRKM5Serio>();
    serial->Waits().Attach(m_services.waits, WaitWho());
    // A non-zero result means the open failed: the link's message is logged and the new link is
    // discarded without ever being stored in Link.
    if (serial->Open(PortRs232, Baudrate) != 0) {
        AppendLog(serial->m_strMessage, 0);
        EndFailedOpen(wasConnected, false);
        return;
    }
    AppendLog(Format(">> Device %s opend sucessfully", PortRs232.c_str()), 0);
    AppendLog(">> Connection to RKM5 via RS232 active...", 0);
    Link = std::move(serial);
    InterfaceText = "RS232";
    StatusText = Format("Connected: %s", PortRs232.c_str());
    // A failed identification returns with IsConnected still 0 and the tab title unchanged.
    if (!IdentifyConnectedUnit()) {
        return;
    }
    RecomputeChannelAssignment();
    RefreshModuleDisplay();
    UpdateMonitoring();
    CloseLogFile();
    const std::string title = ConnectedTabTitle("RS232:");
    IsConnected = 1;
    SetTabTitle(title, 1, -1);
}

void CLumatrelDlg::ConnectTcp() {
    if (SystemWindow != nullptr) {
        SystemWindow->LinkChosen(*this);
    }
    LinkLost = false;
    // Runs before the old link closes and before the address is picked below, so a discovered
    // address is the one opened.
    RefreshIpBySerial();
    AppendLog(">> Initiating connection to RKM5 via TCP(Telent) ...", 0);
    UsedIf = "TCP";
    const bool wasConnected = Link != nullptr || IsConnected != 0;
    CloseExistingConnection();
    auto tcp = std::make_shared<CRKM5Tcpio>(m_services.pause);
    tcp->Waits().Attach(m_services.waits, WaitWho());
    // A host name, when set, is used in place of the IP address, and IpAdr is then overwritten
    // with it whether or not the open succeeds.
    const std::string address = !HostName.empty() ? HostName : IpAdr;
    const int result = tcp->Open(address, IpPort);
    IpAdr = address;
    if (result != 0) {
        AppendLog(Format("++ Error %d: Could not open RKM device, IP=%s, Port=%d", result,
                         IpAdr.c_str(), IpPort),
                  0);
        AppendLog(tcp->m_strMessage, 0);
        EndFailedOpen(wasConnected, true);
        return;
    }
    AppendLog(Format(">> TCP connection opend sucessfully, Ip Addr %s, port Number %d",
                     IpAdr.c_str(), IpPort),
              0);
    Link = std::move(tcp);
    InterfaceText = "TCP";
    StatusText = Format("Connected: %s", IpAdr.c_str());
    if (!IdentifyConnectedUnit()) {
        return;
    }
    RecomputeChannelAssignment();
    const std::string title = ConnectedTabTitle("TCP:");
    IsConnected = 1;
    SetTabTitle(title, 1, -1);
    RefreshModuleDisplay();
    UpdateMonitoring();
    CloseLogFile();
}

CTcpConfig CLumatrelDlg::TcpDialog() {
    return CTcpConfig({IpAdr, SerNr, HostName, ManualIp, IpPort}, Waits(), WaitWho(),
                      m_services.adapters, m_services.prompter, m_services.discoveryPort);
}

void CLumatrelDlg::RefreshIpBySerial() {
    // A hand-typed address is never replaced and an empty serial number matches no unit, so
    // the enquiry (a second per adapter) is only made when it can change the address.
    if (ManualIp || SerNr.empty()) {
        return;
    }
    CTcpConfig dialog = TcpDialog();
    FoundUnits found;
    std::string report;
    dialog.DiscoverUnits(found, 0, report);
    std::string address;
    // Takes the address of the first found unit whose serial number equals SerNr; a unit with an
    // empty serial number ends the search.
    for (const FoundUnit& unit : found) {
        if (unit.SerNr.empty()) {
            break;
        }
        if (unit.SerNr == SerNr) {
            address = unit.Address;
            break;
        }
    }
    Trace(Format("ip  getcam:%s,%x-%s\n", IpAdr.c_str(), static_cast<unsigned>(ManualIp),
                 address.c_str()));
    // The address changes only when discovery found one that differs from the current IpAdr.
    if (!address.empty() && address != IpAdr && !ManualIp) {
        IpAdr = address;
    }
    Trace(Format("ip nach getcam:%s,%x-%s\n", IpAdr.c_str(), static_cast<unsigned>(ManualIp),
                 address.c_str()));
}

// Stops the monitor timers and sends LC 0 to switch all LEDs off; the reply is not examined.
void CLumatrelDlg::SwitchOffBeforeClosing() {
    StopMonitorTimers();
    AppendLog(">> Timer reading temperature and Voltage is stopped", 0);
    AppendLog("All LEDs switched off, Send: LC 0", 0);
    std::string reply;
    ExchangeCommand("LC 0", reply, 0);
}

// Shared by both disconnect items; tcp only chooses the tab title and the error wording. The tab
// title, IsConnected and the history gap are reset even when there was no link.
void CLumatrelDlg::Disconnect(bool tcp) {
    if (SystemWindow != nullptr) {
        SystemWindow->LinkChosen(*this);
    }
    if (Link != nullptr) {
        SwitchOffBeforeClosing();
        // Checked again because the LC 0 exchange may have lost and dropped the link.
        if (Link != nullptr) {
            for (ChannelControls& ch : Controls.Channels) {
                ch.SetOnOff(false);
            }
            PauseBeforeClosing();
            const int result = Link->Close();
            // A failed Close is only logged, with the message of whichever link type is held; the
            // link is given up and the display reset either way.
            if (result != 0) {
                AppendLog(tcp ? Format("++ Disconnect TCP/telnet session failed, error %d, IP "
                                       "address %s",
                                       result, IpAdr.c_str())
                              : Format("++ Disconnect from device %s failed, error: %d ",
                                       PortRs232.c_str(), result),
                          0);
                AppendLog(TcpLink() != nullptr      ? TcpLink()->m_strMessage
                          : SerialLink() != nullptr ? SerialLink()->m_strMessage
                                                    : std::string(),
                          0);
            }
            // The link goes, whichever menu ended the connection.
            GiveUpLink();
            ResetUnitDisplay();
        }
    }
    SetTabTitle(tcp ? "RKM5:" : "RKM5: ", 0, 0);
    IsConnected = 0;
    History->MarkGap();
}

void CLumatrelDlg::DisconnectRs232() {
    Disconnect(false);
}

void CLumatrelDlg::DisconnectTcp() {
    Disconnect(true);
}

// Without a link it does nothing. Unlike Disconnect, it neither pauses nor calls Close itself, and
// it leaves the tab title and IsConnected as they are.
void CLumatrelDlg::SwitchOffAndDisconnect() {
    if (Link == nullptr) {
        return;
    }
    SwitchOffBeforeClosing();
    for (ChannelControls& ch : Controls.Channels) {
        ch.SetOnOff(false);
    }
    GiveUpLink();
    ResetUnitDisplay();
}

void CLumatrelDlg::ConfigureTcp() {
    CTcpConfig dialog = TcpDialog();
    const int result = dialog.DoModal(m_services.dialogs);
    // What an OK chose stands, whatever the runner answered after it.
    if (dialog.Chosen) {
        IpAdr = dialog.Chosen->IpAdr;
        SerNr = dialog.Chosen->SerNr;
        HostName = dialog.Chosen->HostName;
        ManualIp = dialog.Chosen->ManualIp;
        IpPort = dialog.Chosen->IpPort;
    }
    // Result codes as logged: 1 is OK, 2 cancel, 3 abort and -1 a dialog that could not be
    // created; any other value is logged as unexpected.
    if (result == -1) {
        AppendLog("++ TCP configure dialog could not be created", 0);
    } else if (result == 1) {
        // For the report an IP address takes precedence over a host name; with neither set, an
        // error line is logged.
        if (!IpAdr.empty()) {
            AppendLog(Format(">> Using IP-Address \"%s\" for RKM5 Device, port number used: %d",
                             IpAdr.c_str(), IpPort),
                      0);
        } else if (!HostName.empty()) {
            AppendLog(Format(">> Using Hostname \"%s\" for RKM5 Device, port number used: %d",
                             HostName.c_str(), IpPort),
                      0);
        } else {
            AppendLog("++ Either IP-Address or Hostname should be defined", 0);
        }
    } else if (result == 2) {
        AppendLog(">> TCP config dialog canceled", 0);
    } else if (result == 3) {
        AppendLog(">> TCP config dialog aborted", 0);
    } else {
        AppendLog(Format("++ Unexpected return value IpConfigDlg: %d", result), 0);
    }
}

void CLumatrelDlg::ConfigureRs232() {
    Crs232Config dialog({PortRs232, Baudrate}, m_services.prompter, SerialDeviceRoot);
    const int result = dialog.DoModal(m_services.dialogs);
    // What an OK took stands, whatever the runner answered after it.
    if (dialog.Chosen) {
        PortRs232 = dialog.Chosen->PortRs232;
        Baudrate = dialog.Chosen->Baudrate;
    }
    // Only an OK result is logged; the port and baud rate above are copied whenever the dialog
    // reports a choice.
    if (result == 1) {
        AppendLog(
            Format("RS232 Com device selected. Port: %s, baudrate %d", PortRs232.c_str(), Baudrate),
            0);
    }
}
