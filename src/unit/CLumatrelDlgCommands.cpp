/*
 * Sends operator commands to the unit over its link, either one line from the command box or every
 * kept line of a chosen command file. A typed command that was exchanged goes to the front of the
 * box's history, unless an entry equal to it apart from ASCII case already exists.
 * StepCommandHistory walks that history with Walk and saves the typed text as Draft on the first
 * step back, so stepping forward past the newest entry restores it. CommandTyped separates typed
 * text from recalled text, and only typed text enters the history.
 */
#include "unit/CLumatrelDlg.h"

#include "link/CRkmio.h"
#include "platform/CodePage.h"
#include "platform/FileBytes.h"
#include "platform/Format.h"
#include "platform/LocalTime.h"
#include "platform/Prompter.h"
#include "unit/CommandFileRules.h"

#include <algorithm>
#include <vector>

namespace {

// The first count characters of UTF-8 text; a character is never cut in two.
std::string FirstCharacters(const std::string& text, std::size_t count) {
    // Only lead bytes are counted, since bytes of the form 10xxxxxx continue a character. For "aé
    // b" with a count of 2, the cut falls at byte 3 and gives "aé".
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        if (!continuation) {
            if (characters == count) {
                return text.substr(0, i);
            }
            ++characters;
        }
    }
    // Text of count characters or fewer comes back whole.
    return text;
}

char FoldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return FoldAscii(x) == FoldAscii(y);
           });
}

constexpr const char* kStars = "***************************************************";

} // namespace

void CLumatrelDlg::SendCommandLine() {
    CommandBoxControl& box = Controls.CommandBox;
    // Sending ends any history walk, so the next step back starts again at the newest entry.
    box.Walk = -1;
    // Enter on any control presses "Send": with nothing typed there is nothing to send.
    if (box.Text.empty()) {
        return;
    }
    if (Link == nullptr) {
        AppendLog("++ Error: No host connection to RKM5 device active.", 0);
        return;
    }
    const std::string command = FirstCharacters(box.Text, kMaxCommandLine);
    AppendLog("Send > " + command, 0);
    if (!CommandFitsLink(command, 0)) {
        CommandTyped = false;
        return;
    }
    std::string reply;
    ExchangeCommand(command, reply, 0);
    AppendLog("Receive < " + reply, 0);
    if (CommandTyped) {
        std::vector<std::string>& history = box.Entries;
        const bool known = std::any_of(history.begin(), history.end(), [&](const std::string& e) {
            return EqualNoCase(e, command);
        });
        if (!known) {
            history.insert(history.begin(), command);
            // The oldest entry, at the back, drops out once the cap is passed.
            if (history.size() > kMaxCommandHistory) {
                history.pop_back();
            }
            ShowEntries();
        }
    }
    CommandTyped = false;
}

void CLumatrelDlg::StepCommandHistory(bool older) {
    CommandBoxControl& box = Controls.CommandBox;
    const int count = static_cast<int>(box.Entries.size());
    if (older) {
        if (count == 0) {
            return;
        }
        if (box.Walk < 0) {
            box.Draft = box.Text;
        }
        // Walk stops at the oldest entry: with three entries, repeated steps back give 0, 1, 2, 2.
        box.Walk = std::min(box.Walk + 1, count - 1);
    } else {
        if (box.Walk < 0) {
            return;
        }
        // The history may have shrunk since the last step.
        box.Walk = std::min(box.Walk - 1, count - 1);
    }
    if (box.Walk < 0) {
        box.Text = box.Draft;
        box.Selection = -1;
        // A restored draft counts as typed, so sending it can add it to the history; a recalled
        // entry never does.
        CommandTyped = !box.Draft.empty();
    } else {
        box.Text = box.Entries[static_cast<std::size_t>(box.Walk)];
        box.Selection = box.Walk;
        CommandTyped = false;
    }
    ShowEntries();
}

bool CLumatrelDlg::RunCommandFile() {
    FileDialogRequest request;
    request.Filter = "Text files (*.txt)|*.txt|All files (*.*)|*.*|";
    request.FileName = LogFilePath;
    const std::optional<std::string> chosen = m_services.prompter.AskOpenFileName(request);
    if (!chosen) {
        return false;
    }
    const std::string& path = *chosen;
    if (Link == nullptr) {
        m_services.prompter.ShowMessage("no Rkm5 selected, interface not open");
        return false;
    }
    if (Link->IsOpen() == 0) {
        m_services.prompter.ShowMessage("interface not open");
        return false;
    }
    AppendLog(std::string("\n") + kStars, 0);
    AppendLog("*** run commands from " + path + " ***", 0);
    AppendLog("***  " + FormatTimeStamp(m_services.clock()) + " ***", 0);
    AppendLog(kStars, 0);

    // Only a regular file of bounded size is read: a device such as /dev/zero never ends, a
    // FIFO may never deliver, a folder holds no commands.
    std::string bytes;
    std::string reason;
    if (ReadRegularFile(path, bytes, reason) != FileReadResult::Read) {
        m_services.prompter.ShowMessage(
            Format("command Listfile could not be opened\n%s: %s", path.c_str(), reason.c_str()));
        return false;
    }

    CommandFileFilter filter;
    std::string reply;
    ForEachCommandFileLine(bytes, [&](std::string_view line) {
        const std::optional<std::string> kept = filter.TakeLine(line);
        // A stopping run sends nothing more: the rest of the file is not logged line by line.
        if (!kept || CommandsHeld()) {
            return;
        }
        // Kept lines are converted from code page 1252 before they are logged and sent.
        const std::string command = FromCp1252(*kept);
        AppendLog("Send: " + command, 0);
        ExchangeCommand(command, reply, 0);
    });

    AppendLog(std::string("\n") + kStars, 0);
    AppendLog("*** end run commands from file: " + path + " ***", 0);
    AppendLog(kStars, 0);
    // The result is true once the file has been read, even if a held run sent only some of its
    // lines.
    return true;
}
