/*
 * Runs the global LED current dialog's logic on plain fields that a SetupDialogRunner shows.
 * OnInitDialog refuses unless every unit has a link, then narrows RangeLow and RangeHigh to the
 * span all units accept and sets the slider and the text from it. Typing and sliding keep Current,
 * SliderPos and CurrentText in step. OnOK checks the text again and sends the current to every
 * channel in use. Result is 0 while the dialog is open, 1 after OK has sent the current and 2
 * after a cancel.
 */
#include "system/CDlgGlobalCurrent.h"

#include "dialogs/ModalDialog.h"
#include "platform/Format.h"
#include "platform/Numbers.h"
#include "platform/Prompter.h"
#include "platform/Trace.h"
#include "platform/WaitHook.h"
#include "protocol/Commands.h"
#include "system/CTabDlg.h"
#include "unit/CLumatrelDlg.h"

#include <algorithm>
#include <array>

namespace {

// The commands name the channels E to H whatever the unit's assignment mode.
constexpr std::array<char, 4> kLetters = {'E', 'F', 'G', 'H'};

// Fills the placeholders in turn: 200 and 1800 give "Enter an integer between 200 and 1800."
std::string RangeMessage(std::int32_t low, std::int32_t high) {
    std::string text = "Enter an integer between %1 and %2.";
    text.replace(text.find("%1"), 2, std::to_string(low));
    text.replace(text.find("%2"), 2, std::to_string(high));
    return text;
}

} // namespace

CDlgGlobalCurrent::CDlgGlobalCurrent(CTabDlg& systemWindow, Prompter& prompter)
    : SystemWindow(systemWindow), m_prompter(prompter) {}

int CDlgGlobalCurrent::DoModal(SetupDialogRunner& runner) {
    // The runner closes with OK only after OnOK sent the current.
    return RunSetupDialog(
        *this, runner, [this] { return OnInitDialog(); }, [this] { return Result == 1; });
}

bool CDlgGlobalCurrent::OnInitDialog() {
    Result = 0;
    // UnitCount is clamped to the Units array, so a count outside 0 to kMaxUnits reads no slot
    // beyond it.
    const int count = std::clamp(SystemWindow.UnitCount, 0, CTabDlg::kMaxUnits);
    for (int i = 0; i < count; ++i) {
        const CLumatrelDlg* unit = SystemWindow.Units[static_cast<std::size_t>(i)];
        if (unit == nullptr || unit->Link == nullptr) {
            m_prompter.ShowMessage(Format("RKM5 %d not connected, Function not possible", i));
            OnCancel();
            return false;
        }
    }
    // The range starts from the first unit's. With no units, the previous RangeLow and RangeHigh
    // stay.
    if (count > 0) {
        SystemWindow.Units[0]->CommonCurrentRange(RangeLow, RangeHigh);
    }
    Trace(Format("start:max:%d,min:%d\n", RangeHigh, RangeLow));
    for (int j = 0; j < count; ++j) {
        std::int32_t low = 0;
        std::int32_t high = 0;
        SystemWindow.Units[static_cast<std::size_t>(j)]->CommonCurrentRange(low, high);
        // The result is the intersection: ranges 200 to 1800 and 300 to 1500 give 300 to 1500.
        RangeLow = std::max(RangeLow, low);
        RangeHigh = std::min(RangeHigh, high);
        Trace(Format("%d: max:%d,min:%d\n", j, RangeHigh, RangeLow));
    }
    LowLabel = Format("%d", RangeLow);
    HighLabel = Format("%d mA", RangeHigh);
    // Like a slider control, the range never runs backwards and the position stays in it.
    SliderMin = RangeLow;
    // Disjoint ranges, such as a low of 600 above a high of 500, give a slider pinned at 600.
    SliderMax = std::max(RangeLow, RangeHigh);
    SliderPos = std::clamp(SliderPos, SliderMin, SliderMax);
    Current = SliderPos;
    ShowEntries();
    return true;
}

void CDlgGlobalCurrent::ShowEntries() {
    CurrentText = std::to_string(Current);
}

bool CDlgGlobalCurrent::ReadCurrent(std::int32_t& value) {
    if (!ParseWholeInteger(CurrentText, value)) {
        m_prompter.ShowMessage("Enter an integer.", MessageIcon::Warning);
        return false;
    }
    return true;
}

void CDlgGlobalCurrent::OnCurrentTyped() {
    std::int32_t value = 0;
    if (!ReadCurrent(value)) {
        return;
    }
    Current = value;
    // Current follows any integer, but the slider and the text move only for values strictly
    // inside the range. At either end, or outside, they stay as they are, and OnOK refuses a value
    // that lies outside.
    if (RangeLow < Current && Current < RangeHigh) {
        SliderPos = Current;
        ShowEntries();
    }
}

void CDlgGlobalCurrent::OnSliderReleased() {
    Current = SliderPos;
    ShowEntries();
}

bool CDlgGlobalCurrent::OnOK() {
    std::int32_t value = 0;
    // The text is read again rather than Current, so the value the box shows is the value that is
    // sent.
    if (!ReadCurrent(value)) {
        return false;
    }
    // A current beyond the common range would drive some module above the maximum it
    // reports, so it is refused like a unit page's current box refuses it.
    if (value < RangeLow || value > RangeHigh) {
        m_prompter.ShowMessage(RangeMessage(RangeLow, RangeHigh), MessageIcon::Warning);
        return false;
    }
    Current = value;
    const int count = std::clamp(SystemWindow.UnitCount, 0, CTabDlg::kMaxUnits);
    Trace(Format("anz:%d,current:%d\n", count, Current));
    WaitStages stages(SystemWindow.Waits());
    for (int i = 0; i < count; ++i) {
        CLumatrelDlg* unit = SystemWindow.Units[static_cast<std::size_t>(i)];
        if (unit == nullptr) {
            continue;
        }
        // The stop request is checked only from the second unit on, so the first unit is always
        // set once OK passes.
        if (i > 0 && stages.StopRequested()) {
            break;
        }
        stages.Stage("Setting the current", i + 1, count, unit->WaitWho());
        for (std::size_t c = 0; c < 4; ++c) {
            Trace(Format("channel %c:%d\n", kLetters[c], unit->ModulesInUse[c]));
            // Channels with no module in use get no command. The others get the command for the
            // letter at their index.
            if (unit->ModulesInUse[c] == 0) {
                continue;
            }
            unit->SendLogged(CurrentCommandFor(kLetters[c], Current),
                             CLumatrelDlg::AfterSend::ShowEntries);
        }
    }
    ShowEntries();
    Result = 1;
    return true;
}

void CDlgGlobalCurrent::OnCancel() {
    Result = 2;
}
