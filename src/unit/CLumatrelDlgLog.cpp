/*
 * Keeps the page's log: the window's entries with their arrival times, the optional log file, and
 * the save commands. AppendLog is the entry point: it adds lines to this page and to LogUnitPage,
 * then writes them to the log file or to InfoFile. The log file is either kept open and appended
 * to or, with LogWriteThrough set, opened, written and closed for each line. Its name comes from
 * the profile and a save dialog, and a write failure is reported once until a write succeeds
 * again.
 */
#include "unit/CLumatrelDlg.h"

#include "platform/CodePage.h"
#include "platform/LocalTime.h"
#include "platform/ProfilePaths.h"
#include "platform/Prompter.h"
#include "platform/ReplaceFile.h"
#include "platform/Trace.h"
#include "platform/UserProfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr const char* kCannotOpen = "logfile could not be opened";
constexpr const char* kCannotWrite = "logfile could not be written";

} // namespace

std::string CLumatrelDlg::ProfilePath() const {
    return m_services.profilePath.empty() ? UserProfilePath() : m_services.profilePath;
}

// Proposes the name stored in the profile for this version, or logFile.txt. A cancelled dialog
// returns false and leaves LogFileNameChosen as it was, though LogFilePath now holds the proposed
// name.
bool CLumatrelDlg::ChooseLogFileName() {
    const ProfileVersion version = CurrentProfileVersion();
    LogFilePath = ReadLogFilePath(ProfilePath(), version.major, version.minor);
    if (LogFilePath.empty()) {
        LogFilePath = "logFile.txt";
    }
    FileDialogRequest request;
    request.Filter = "Text files (*.txt)|*.txt|All files (*.*)|*.*|";
    request.FileName = LogFilePath;
    request.OverwritePrompt = true;
    request.NoRecentDocuments = true;
    const std::optional<std::string> chosen = m_services.prompter.AskSaveFileName(request);
    if (!chosen) {
        return false;
    }
    LogFilePath = *chosen;
    LogFileNameChosen = true;
    // Any dot counts, a folder's too: only a name without one gets the extension.
    if (LogFilePath.find('.') == std::string::npos) {
        LogFilePath += ".txt";
    }
    std::string error;
    // A name that cannot be stored is only traced; the chosen file is used anyway.
    if (!WriteLogFilePath(ProfilePath(), version.major, version.minor, LogFilePath, &error)) {
        Trace("LOG_FILE not stored: " + error + "\n");
    }
    return true;
}

// AskLogFileName set means a name must be chosen first and the file started empty. It is cleared
// once the file is open, so later opens append. An already open file is only moved to its end.
bool CLumatrelDlg::OpenLogFile() {
    if (AskLogFileName && !ChooseLogFileName()) {
        return false;
    }
    if (LogFile == nullptr) {
        // A chosen name starts a new file; otherwise the lines go on after what it holds (and
        // a file removed in between is made again rather than losing them).
        const int flags = O_RDWR | O_CREAT | O_CLOEXEC | (AskLogFileName ? O_TRUNC : 0);
        const int fd = ::open(LogFilePath.c_str(), flags, 0666);
        if (fd >= 0) {
            // If fdopen fails, the descriptor is closed here, since no stream owns it.
            LogFile = ::fdopen(fd, "r+b");
            if (LogFile == nullptr) {
                ::close(fd);
            }
        }
        if (LogFile == nullptr) {
            m_services.prompter.ShowMessage(kCannotOpen);
            return false;
        }
    }
    std::fseek(LogFile, 0, SEEK_END);
    AskLogFileName = false;
    return true;
}

void CLumatrelDlg::CloseLogFile() {
    if (LogFile != nullptr) {
        std::fclose(LogFile);
        LogFile = nullptr;
    }
}

// Returns false without a file or on a short write.
bool CLumatrelDlg::WriteLogBytes(const std::string& bytes) {
    if (LogFile == nullptr) {
        return false;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), LogFile) == bytes.size()) {
        return true;
    }
    // The file is given up so that a full disk is reported once, not for every line.
    CloseLogFile();
    ShowLogWriteFailure();
    return false;
}

void CLumatrelDlg::ShowLogWriteFailure() {
    // Shows the message only once; LogWriteFailureShown is cleared again by a successful
    // FinishLogFile or save.
    if (!LogWriteFailureShown) {
        LogWriteFailureShown = true;
        m_services.prompter.ShowMessage(kCannotWrite);
    }
}

bool CLumatrelDlg::FinishLogFile() {
    if (LogFile == nullptr) {
        return false;
    }
    // Buffered lines meet a full disk only when they are flushed.
    const bool written = std::fflush(LogFile) == 0 && std::ferror(LogFile) == 0;
    const bool closed = std::fclose(LogFile) == 0;
    LogFile = nullptr;
    if (!written || !closed) {
        ShowLogWriteFailure();
        return false;
    }
    LogWriteFailureShown = false;
    return true;
}

// LogClears counts the clears, and a LogSelection of -1 means no entry is selected.
void CLumatrelDlg::ClearLogWindow() {
    Controls.LogEntries.clear();
    Controls.LogArrivals.clear();
    ++Controls.LogClears;
    Controls.LogSelection = -1;
    if (m_view != nullptr) {
        m_view->LogCleared();
    }
}

void CLumatrelDlg::ToggleHideLogWindow() {
    Controls.HideLogWindowChecked = !Controls.HideLogWindowChecked;
    Controls.LogListVisible = !Controls.HideLogWindowChecked;
    // The last-line display is shown exactly when the list is hidden.
    Controls.LastLogVisible = Controls.HideLogWindowChecked;
    ShowEntries();
}

void CLumatrelDlg::ToggleArrivalTimes() {
    // The new setting is stored in the profile; a failure to store it is only traced.
    Controls.ArrivalTimesShown = !Controls.ArrivalTimesShown;
    std::string error;
    if (!WriteShowArrivalTimes(ProfilePath(), Controls.ArrivalTimesShown, &error)) {
        Trace("ShowArrivalTimes not stored: " + error + "\n");
    }
    ShowEntries();
}

void CLumatrelDlg::SaveLogWithArrivalTimes() {
    FileDialogRequest request;
    request.Title = "Save log with arrival times";
    request.Filter = "Text files (*.txt)|*.txt|All files (*.*)|*.*|";
    request.DefaultExtension = "txt";
    request.FileName = "logFileWithTimes.txt";
    request.OverwritePrompt = true;
    request.NoRecentDocuments = true;
    const std::optional<std::string> path = m_services.prompter.AskSaveFileName(request);
    if (!path) {
        return;
    }
    std::string text =
        ToCp1252("\n*****************\nsave logFile: " + FormatTimeStamp(m_services.clock()) +
                 " \t") +
        "\n";
    const std::vector<std::string>& entries = Controls.LogEntries;
    const std::vector<std::int32_t>& arrivals = Controls.LogArrivals;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // An entry with no recorded time, such as one beyond the end of LogArrivals, gets a dashed
        // placeholder instead of a time.
        const std::int32_t arrival =
            i < arrivals.size() ? arrivals[i] : PageControls::kUnknownArrival;
        text += arrival == PageControls::kUnknownArrival ? std::string("--:--:--.---")
                                                         : FormatTimeOfDay(arrival);
        text += '\t';
        text += ToCp1252(entries[i]);
        text += '\n';
    }
    const std::string error =
        ReplaceFileWith(*path, [&text](int fd) { return WriteAll(fd, text) ? 0 : errno; });
    if (!error.empty()) {
        m_services.prompter.ShowMessage(error, MessageIcon::Error);
    }
}

void CLumatrelDlg::SaveLogWindowToFile() {
    // Set so that a save failing below leaves the next OpenLogFile asking for a name again; it is
    // cleared only once the staged file is open.
    AskLogFileName = true;
    if (!ChooseLogFileName()) {
        return;
    }
    // The new file takes the old one's place only once it is whole on disk, so that a save
    // that fails leaves the old file and the label as they were.
    StagedFile file;
    if (!file.Open(LogFilePath)) {
        Trace(file.Error() + "\n");
        m_services.prompter.ShowMessage(kCannotOpen);
        return;
    }
    AskLogFileName = false;
    std::string bytes =
        ToCp1252("\n*****************\nsave logFile: " + FormatTimeStamp(m_services.clock()) +
                 " \t") +
        "\n";
    for (const std::string& line : Controls.LogEntries) {
        bytes += ToCp1252(line);
        bytes += '\n';
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file.Stream());
    if (!file.Commit()) {
        Trace(file.Error() + "\n");
        m_services.prompter.ShowMessage(kCannotWrite);
        return;
    }
    LogWriteFailureShown = false;
    LogFileText = "saved to: " + LogFilePath;
    ShowEntries();
}

// Splits text at line breaks and skips empty pieces, giving every line of one call the same
// arrival time: a, an empty line and b give two entries. LogArrivals is first cut or padded to the
// entries' count. The selection then moves to the last entry, and the view is told which range was
// added.
void CLumatrelDlg::AppendEntries(const std::string& text) {
    const size_t first = Controls.LogEntries.size();
    // The times stay beside the entries, whoever else changed the list.
    Controls.LogArrivals.resize(first, PageControls::kUnknownArrival);
    const std::int32_t arrival = MillisecondsOfDay(m_services.clock());
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            Controls.LogEntries.emplace_back(text, start, end - start);
            Controls.LogArrivals.push_back(arrival);
        }
        start = end + 1;
    }
    Controls.LogSelection = static_cast<int>(Controls.LogEntries.size()) - 1;
    if (m_view != nullptr && Controls.LogEntries.size() > first) {
        m_view->LogAppended(first, Controls.LogEntries.size() - first);
    }
}

void CLumatrelDlg::AppendLog(const std::string& text, int target) {
    AppendEntries(text);
    LastLogText = text;
    if (LogUnitPage != nullptr) {
        LogUnitPage->AppendEntries(text);
        LogUnitPage->LastLogText = text;
    }
    ShowEntries();
    // Target 0 goes to the log file; any other target goes to InfoFile, when one is open.
    if (target == 0) {
        WriteLogFile(text);
    } else if (InfoFile != nullptr) {
        const std::string bytes = ToCp1252(text) + "\n";
        std::fwrite(bytes.data(), 1, bytes.size(), InfoFile);
    }
}

// Without LogWriteThrough it writes only to a file that is already open and never opens one.
void CLumatrelDlg::WriteLogFile(const std::string& text) {
    if (LogWriteThrough != 0) {
        // Lines for a log file this page never chose go to the window only: the report must
        // neither ask for a name nor write into a file that another page proposed.
        if (!LogFileNameChosen) {
            return;
        }
        OpenLogFile();
    }
    if (LogFile != nullptr) {
        WriteLogBytes(ToCp1252(text) + "\n");
    }
    if (LogWriteThrough != 0) {
        FinishLogFile();
    }
}
