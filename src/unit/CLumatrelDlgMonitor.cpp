#include "unit/CLumatrelDlg.h"

#include "link/CRkmio.h"
#include "platform/CodePage.h"
#include "platform/Format.h"
#include "platform/Numbers.h"
#include "platform/TimerHost.h"
#include "protocol/NextToken.h"
#include "protocol/StatusCodes.h"
#include "unit/ExchangeLock.h"
#include "unit/PageHost.h"

#include <mutex>

namespace {

constexpr int kMonitorPeriodMs = 3000;
constexpr int kTemperatureTimer = 1;
constexpr int kVoltageTimer = 2;
constexpr int kErrorTimer = 3;

} // namespace

void CLumatrelDlg::StopMonitorTimers() {
    m_timers->StopTimer(3);
    m_timers->StopTimer(1);
    m_timers->StopTimer(2);
}

// Each Monitor item takes its check mark as the present state: the switch becomes the
// opposite of the mark, whatever the switch held.
void CLumatrelDlg::ToggleMonitorTemperature() {
    MonitorTemperature = Controls.MonitorChecked[0] ? 0 : 1;
    RefreshMenuAndToolbar();
    UpdateMonitoring();
}

void CLumatrelDlg::ToggleMonitorVoltage() {
    MonitorVoltage = Controls.MonitorChecked[1] ? 0 : 1;
    RefreshMenuAndToolbar();
    UpdateMonitoring();
}

void CLumatrelDlg::ToggleMonitorError() {
    MonitorError = Controls.MonitorChecked[2] ? 0 : 1;
    RefreshMenuAndToolbar();
    UpdateMonitoring();
}

void CLumatrelDlg::OnMonitorTimer(int id) {
    if (Link == nullptr) {
        return;
    }
    std::string reply;
    if (id == 1) {
        ExchangeTemperature("TE", reply);
        // Only the readings go to the controls, so that a current the operator is typing
        // survives the tick.
        for (std::size_t c = 0; c < 4; ++c) {
            Controls.Channels[c].Temperature = TemperatureText[c];
            Controls.Channels[c].TesselTemperature = TesselTemperatureText[c];
        }
    } else if (id == 2) {
        ExchangeVoltage("VT", reply);
        for (std::size_t c = 0; c < 4; ++c) {
            Controls.Channels[c].Voltage = VoltageText[c];
        }
        Controls.InputVoltage = InputVoltageText;
        Controls.AnalogVoltage = AnalogVoltageText;
    } else if (id == 3) {
        // The error state is read past the general interpreter, which would log every poll;
        // it is taken under the lock, as an interpreted reply is.
        bool errorRead = false;
        LockedExchange("ER", reply, 0,
                       "   Exception: IO-error led voltage monitoring on Tcp interface",
                       "   Exception: IO-error on RS232 interface (Voltage monitoring)", [&] {
                           std::int32_t position = 0;
                           if (NextToken(reply, " ", position) != "er") {
                               return;
                           }
                           const std::int32_t code = ReadInteger(NextToken(reply, " ", position));
                           RecordReading(ErrorCodeReading(code), 3);
                           LastErrorText = StatusCodeText(code);
                           LastErrorCode = code;
                           Controls.LastError = LastErrorText;
                           if (code != 0) {
                               AppendLog(Format("++ Error: %s", LastErrorText.c_str()), 0);
                           }
                           if (SystemWindow != nullptr) {
                               SystemWindow->ErrorSummaryReport(code, LastErrorText, UnitSerNr(),
                                                                TesselGroupSerNr);
                           }
                           errorRead = true;
                       });
        // A lost link or a reply that is no error state leaves the page as it is.
        if (!errorRead) {
            return;
        }
    } else {
        return;
    }
    if (m_view != nullptr) {
        m_view->Refresh();
    }
}

void CLumatrelDlg::UpdateMonitoring() {
    if (Link == nullptr) {
        AppendLog("++ Error: No host connection to RKM5 device active.", 0);
        return;
    }
    const bool modulesInUse = Total(ModulesInUse) >= 1;

    // One kind of monitoring: its timer, its log lines and the enable state of its boxes.
    auto apply = [&](std::int32_t wanted, int timer, const char* kind, auto enableBoxes) {
        if (wanted == 0) {
            m_timers->StopTimer(timer);
            MarkReadingGap(MonitoredGroup(timer));
            AppendLog(Format(">> Monitoring %s conditions is stopped", kind), 0);
            enableBoxes(false);
        } else {
            if (!modulesInUse) {
                AppendLog("++ Error: No Tessel II module connected to be monitored", 0);
            } else {
                m_timers->StartTimer(timer, kMonitorPeriodMs);
                AppendLog(Format(">> Monitoring %s conditions is started", kind), 0);
            }
            enableBoxes(true);
        }
        ShowEntries();
    };

    apply(MonitorTemperature, kTemperatureTimer, "temperature", [this](bool enabled) {
        for (ChannelControls& panel : Controls.Channels) {
            panel.SetEnabled(PanelControl::Temperature, enabled);
            panel.SetEnabled(PanelControl::TesselTemperature, enabled);
        }
    });
    apply(MonitorVoltage, kVoltageTimer, "voltage", [this](bool enabled) {
        for (ChannelControls& panel : Controls.Channels) {
            panel.SetEnabled(PanelControl::Voltage, enabled);
        }
        Controls.InputVoltageEnabled = enabled;
        Controls.AnalogVoltageEnabled = enabled;
    });
    apply(MonitorError, kErrorTimer, "error",
          [this](bool enabled) { Controls.LastErrorEnabled = enabled; });

    // An M35 unit's channels are always assigned by the unit itself.
    if (IsM35) {
        ChannelAssignment = 0;
        RefreshMenuAndToolbar();
    }
}
