/*
 * Records a unit page's readings into its history and keeps pages that share one history from
 * recording the same poll twice. RecordReading and MarkReadingGap look among the window's pages
 * for one with the same History and a link that runs the same monitor timer, and each change to
 * the history is reported to the window. NoteLinkLost marks every page on this page's link as
 * lost. PollInto runs one monitor tick and copies its fresh readings into a row.
 */
#include "unit/CLumatrelDlg.h"

#include "platform/Format.h"
#include "platform/Prompter.h"
#include "platform/TimerHost.h"
#include "readings/ReadingsCsv.h"
#include "unit/PageHost.h"

namespace {

// The pages that may share a page's history: those in the tabs, and in the module view the
// unit pages behind them.
template <typename Visit> void ForEachOtherPage(const CLumatrelDlg& page, Visit visit) {
    if (page.SystemWindow == nullptr) {
        return;
    }
    for (CLumatrelDlg* other : page.SystemWindow->OtherPages(page)) {
        visit(*other);
    }
}

// The monitoring timer that polls a group (1 to 3, as MonitoredGroup maps them).
int MonitorTimerOf(ReadingGroup group) {
    // Any group other than temperatures and voltages falls to timer 3, matching MonitoredGroup's
    // default.
    switch (group) {
    case ReadingGroup::Temperatures:
        return 1;
    case ReadingGroup::Voltages:
        return 2;
    default:
        return 3;
    }
}

} // namespace

ReadingGroup CLumatrelDlg::MonitoredGroup(int monitorTimer) {
    switch (monitorTimer) {
    case 1:
        return ReadingGroup::Temperatures;
    case 2:
        return ReadingGroup::Voltages;
    default:
        return ReadingGroup::ErrorCode;
    }
}

bool CLumatrelDlg::MonitorTimerRunning(int id) const {
    return m_timers->IsTimerRunning(id);
}

void CLumatrelDlg::RecordReading(const GroupReading& reading, int monitorTimer) {
    // Timer 0 means a reply to a command rather than a monitor tick, and it always records.
    // Example: pages at tab positions 0 and 2 share a history and both run timer 1 with a link;
    // page 2 finds page 0 and returns, while page 0 has no earlier page and records.
    if (monitorTimer != 0 && SystemWindow != nullptr) {
        // Module pages on one link each poll it; the first of them in tab order records.
        const int position = PagePosition();
        for (int i = 0; position > 0 && i < position; ++i) {
            const CLumatrelDlg* other = SystemWindow->PageInTab(i);
            if (other != nullptr && other->History == History && other->Link != nullptr &&
                other->m_timers->IsTimerRunning(monitorTimer)) {
                return;
            }
        }
    }
    History->Record(reading);
    if (SystemWindow != nullptr) {
        SystemWindow->ReadingsRecorded(*History);
    }
}

void CLumatrelDlg::MarkReadingGap(ReadingGroup group) {
    bool polledElsewhere = false;
    // No gap is marked while another page with a link still polls this group's timer into the same
    // history, since that page keeps its series going.
    ForEachOtherPage(*this, [&](const CLumatrelDlg& other) {
        if (other.History == History && other.Link != nullptr &&
            other.m_timers->IsTimerRunning(MonitorTimerOf(group))) {
            polledElsewhere = true;
        }
    });
    if (polledElsewhere) {
        return;
    }
    History->MarkGap(group);
    if (SystemWindow != nullptr) {
        SystemWindow->ReadingsRecorded(*History);
    }
}

void CLumatrelDlg::NoteLinkLost() {
    // Every page on the same link is marked lost too; without a link only this page is.
    LinkLost = true;
    if (Link != nullptr) {
        ForEachOtherPage(*this, [&](CLumatrelDlg& other) {
            if (other.Link == Link) {
                other.LinkLost = true;
            }
        });
    }
    History->MarkGap();
    if (SystemWindow != nullptr) {
        SystemWindow->ReadingsRecorded(*History);
    }
}

void CLumatrelDlg::SaveReadingsAsCsv() {
    FileDialogRequest request;
    request.Title = "Save readings as CSV";
    request.Filter = "CSV files (*.csv)|*.csv|All files (*.*)|*.*|";
    request.DefaultExtension = "csv";
    // The serial read from the unit wins over the stored one: serial 1234 proposes
    // readings-1234.csv, while no serial or the no-serial text proposes readings.csv.
    const std::string unit = !SerNrText.empty() ? SerNrText : SerNr;
    request.FileName = unit.empty() || unit == NoSerialNumberText
                           ? std::string("readings.csv")
                           : Format("readings-%s.csv", unit.c_str());
    request.OverwritePrompt = true;
    request.NoRecentDocuments = true;
    const std::optional<std::string> path = m_services.prompter.AskSaveFileName(request);
    if (!path) {
        return;
    }
    const CsvResult result = ExportReadingsCsv(*History, *path);
    if (!result.Ok) {
        m_services.prompter.ShowMessage(result.Error, MessageIcon::Error);
        return;
    }
    AppendLog(Format(">> Readings saved to: %s", path->c_str()), 0);
}

void CLumatrelDlg::ShowTrends() {
    if (SystemWindow != nullptr) {
        SystemWindow->ShowTrends(*this);
    }
}

bool CLumatrelDlg::PollInto(int monitorTimer, ReadingRow& row) {
    // Cleared first so that a code from an earlier tick is never copied into this row.
    LastErrorCode.reset();
    OnMonitorTimer(monitorTimer);
    // Checked after the tick, so a tick that leaves the page without a link returns false with the
    // row untouched.
    if (Link == nullptr) {
        return false;
    }
    if (monitorTimer == 1) {
        row.Take(TemperatureReading(TemperatureText, TesselTemperatureText));
    } else if (monitorTimer == 2) {
        row.Take(VoltageReading(VoltageText, InputVoltageText, AnalogVoltageText));
    } else if (LastErrorCode) {
        row.Take(ErrorCodeReading(*LastErrorCode));
    }
    return true;
}
