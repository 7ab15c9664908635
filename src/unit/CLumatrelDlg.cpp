/*
 * Sets up, tears down and redraws one unit page. The constructor gives the page its own reading
 * history and timers whose ticks go to OnMonitorTimer. ShowEntries copies the member texts into
 * the control state and asks the view, if one is set, to redraw. DropLink ends a connection in a
 * fixed order: the loss is noted and polling stopped before the link is given up, then
 * ResetUnitDisplay clears what was known of the unit.
 */
#include "unit/CLumatrelDlg.h"

#include "link/CRkmio.h"
#include "platform/Numbers.h"
#include "platform/TimerHost.h"
#include "unit/PageHost.h"

CLumatrelDlg::CLumatrelDlg(UnitServices services)
    : History(std::make_shared<ReadingHistory>(services.utcClock)), m_services(services),
      m_timers(services.timers.CreateTimers([this](int id) { OnMonitorTimer(id); })) {}

CLumatrelDlg::~CLumatrelDlg() {
    CloseLogFile();
}

int CLumatrelDlg::PagePosition() const {
    return SystemWindow != nullptr ? SystemWindow->TabOf(*this) : -1;
}

void CLumatrelDlg::ShowEntries() {
    for (size_t c = 0; c < 4; ++c) {
        ChannelControls& ch = Controls.Channels[c];
        // The set-point is shown as plain decimal text: 800 gives "800".
        ch.CurrentEdit = std::to_string(CurrentSetpoint[c]);
        ch.MinLabel = CurrentMinText[c];
        ch.MaxLabel = CurrentMaxText[c];
        ch.Temperature = TemperatureText[c];
        ch.TesselTemperature = TesselTemperatureText[c];
        ch.Voltage = VoltageText[c];
    }
    Controls.InputVoltage = InputVoltageText;
    Controls.AnalogVoltage = AnalogVoltageText;
    Controls.LastError = LastErrorText;
    Controls.LogFileText = LogFileText;
    Controls.DeviceId = DeviceIdText;
    Controls.SerNr = SerNrText;
    Controls.Firmware = FirmwareText;
    Controls.Interface = InterfaceText;
    Controls.Status = StatusText;
    Controls.OperatingMode = OperatingModeText;
    Controls.LastLog = LastLogText;
    if (m_view != nullptr) {
        m_view->Refresh();
    }
}

void CLumatrelDlg::DropLink() {
    if (Link == nullptr) {
        return;
    }
    // Noted and the timers stopped first, so that no monitoring tick polls the link while it is
    // being given up.
    NoteLinkLost();
    StopMonitorTimers();
    const int position = PagePosition();
    for (ChannelControls& ch : Controls.Channels) {
        ch.SetOnOff(false);
    }
    if (SystemWindow != nullptr) {
        // Before the title is built, so that "NC:" and SerNr name the serial number kept by this
        // call.
        SystemWindow->KeepReportedSerNrOfSharers(*this);
    }
    // A page with no window or not found in its tabs keeps its title.
    if (SystemWindow != nullptr && position >= 0) {
        SystemWindow->SetTabTitleAt(position, "NC:" + SerNr, 0, -1);
    }
    GiveUpLink();
    IsConnected = 0;
    ResetUnitDisplay();
}

void CLumatrelDlg::ResetUnitDisplay() {
    InterfaceText = "";
    StatusText = "";
    ReleaseChannelKeys();
    // The module counts are cleared first, because the channel assignment and module display are
    // recomputed from them.
    ModulesPerChannel = {};
    ModulesInUse = {};
    for (std::string& text : TesselSerNrText) {
        text.clear();
    }
    RecomputeChannelAssignment();
    RefreshModuleDisplay();
    FirmwareText = "";
    SerNrText = "";
    ShowEntries();
    AppendLog(">> Info: Disconnect complete", 0);
    AppendLog("     ------------------------------", 0);
}
